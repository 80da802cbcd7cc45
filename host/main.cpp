// The desktop host: starts the game in a window, or headless as a runner.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "zelvor: the desktop host is being assembled\n");
    return 2;
}
