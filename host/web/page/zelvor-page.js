// The page around the game: picks the game's window, keeps the canvas
// letterboxed at the device's pixel ratio, mounts the browser's storage,
// fetches what the query names, shows the loading progress and hands pointer,
// touch and key events to the game.
//
// Query: ?scene=play|editor|shop|splash  ?seed=N  ?window=WxH  ?frames=N
//        ?input=URL (an input script of the runner's format)  ?library=URL
//        ?trace=1 (the runner's trace lines in window.zelvorTrace)
//        ?fast=1 (frames as fast as the page allows, for tests)
//        ?fastfrom=N (with fast=1: the first N frames at the page's pace)
//        ?timedrawing=1 (frame times include the drawing's completion, for the benchmark)
//        ?twopass=1 (the background's pictures in passes of their own, for tests)
//        ?checkpasses=1 (each frame drawn both ways and compared, for tests)
//        ?server=URL (the server to play with: the page's own origin, or one
//          the build names in ZELVOR_WEB_SERVERS; without it the page's own
//          origin when the Zelvor server sent the page)
//        ?player=NAME (the online name, without asking)
'use strict';

(function() {
  var params = new URLSearchParams(window.location.search);
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var statusLine = document.getElementById('loading-status');
  var scene = params.get('scene') || 'play';

  // The frame sizes the game is laid out for, by aspect.
  var WINDOWS = [[960, 640], [1024, 768], [1136, 640]];
  function chooseWindow() {
    var asked = params.get('window');
    if (asked) {
      var m = /^(\d+)x(\d+)$/.exec(asked);
      if (m) return [Number(m[1]), Number(m[2])];
      return null;
    }
    var aspect = window.innerWidth / Math.max(1, window.innerHeight);
    var best = WINDOWS[0];
    WINDOWS.forEach(function(w) {
      if (Math.abs(Math.log(w[0] / w[1] / aspect)) < Math.abs(Math.log(best[0] / best[1] / aspect))) best = w;
    });
    return best;
  }
  var frame = chooseWindow();

  // The drawing buffer's pixels per CSS pixel are capped: a 3x phone screen
  // draws like a 2x one, which looks the same at arm's length and costs half.
  // The setting "zelvor.maxPixelRatio" (1 to 4, default 2) is kept in the
  // page's local storage; ?maxpixelratio=N sets it.
  var MAX_PIXEL_RATIO_KEY = 'zelvor.maxPixelRatio';
  function maxPixelRatio() {
    var asked = params.get('maxpixelratio'), stored = null;
    try {
      if (asked !== null && /^[1-4](\.\d+)?$/.test(asked)) localStorage.setItem(MAX_PIXEL_RATIO_KEY, asked);
      stored = localStorage.getItem(MAX_PIXEL_RATIO_KEY);
    } catch (e) {
      stored = asked;  // no local storage: the query for this visit only
    }
    var n = Number(stored);
    return n >= 1 && n <= 4 ? n : 2;
  }
  var pixelRatioCap = maxPixelRatio();

  // The screen's notches: the safe area's insets, read from CSS.
  var insetProbe = document.createElement('div');
  insetProbe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;' +
      'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(insetProbe);
  function insets() {
    var st = getComputedStyle(insetProbe);
    return {top: parseFloat(st.paddingTop) || 0, right: parseFloat(st.paddingRight) || 0,
      bottom: parseFloat(st.paddingBottom) || 0, left: parseFloat(st.paddingLeft) || 0};
  }

  // Letterboxed, never stretched, inside the safe area; the drawing buffer
  // has the device's pixels (up to the cap). The free space says how to get
  // a bigger picture when turning the phone would give one.
  var turnHint = document.getElementById('turn');
  var FULLSCREEN_SIZE = 44;  // a finger's target, CSS pixels
  function layout() {
    if (!frame) return;
    var vw = window.innerWidth, vh = window.innerHeight;
    var safe = insets();
    var aw = Math.max(1, vw - safe.left - safe.right), ah = Math.max(1, vh - safe.top - safe.bottom);
    var scale = Math.min(aw / frame[0], ah / frame[1]);
    var cssW = Math.max(1, Math.floor(frame[0] * scale));
    var cssH = Math.max(1, Math.floor(frame[1] * scale));
    var dpr = Math.min(window.devicePixelRatio || 1, pixelRatioCap);
    var left = Math.floor(safe.left + (aw - cssW) / 2), top = Math.floor(safe.top + (ah - cssH) / 2);
    canvas.style.width = cssW + 'px';
    canvas.style.height = cssH + 'px';
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    window.zelvorCssPerPoint = cssW / frame[0];
    window.zelvorTouchTarget = FULLSCREEN_SIZE * frame[0] / cssW;
    if (game) Module._zelvor_set_touch_target(game, window.zelvorTouchTarget);

    // The full screen button goes in the free space beside or under the
    // picture, never over it: no screen of the game then loses a control to
    // it. Without free space for it (or in full screen) it is not shown; F
    // does the same outside the editor.
    var button = document.getElementById('fullscreen');
    var below = vh - safe.bottom - (top + cssH), right = vw - safe.right - (left + cssW);
    var place = null;
    if (below >= FULLSCREEN_SIZE + 4) place = [vw - safe.right - FULLSCREEN_SIZE - 4, vh - safe.bottom - FULLSCREEN_SIZE - 4];
    else if (right >= FULLSCREEN_SIZE + 4) place = [vw - safe.right - FULLSCREEN_SIZE - 4, vh - safe.bottom - FULLSCREEN_SIZE - 4];
    button.classList.toggle('hidden', !place);
    if (place) {
      button.style.left = place[0] + 'px';
      button.style.top = place[1] + 'px';
    }

    var editorUp = layoutEditorTools(safe, vw, vh, left, top, cssW, cssH);

    // Upright, with the free space above and below: say so there.
    var free = top - safe.top, under = vh - safe.bottom - (top + cssH);
    var upright = vh > vw && params.get('window') === null;
    turnHint.classList.toggle('shown', upright && Math.max(free, under) >= 90);
    if (upright) {
      // The editor's tools take the space under the picture.
      var room = under >= free && !editorUp ? [top + cssH, under] : [safe.top, free];
      turnHint.style.top = room[0] + 'px';
      turnHint.style.height = room[1] + 'px';
    }

    var bw = Math.max(1, Math.round(cssW * dpr)), bh = Math.max(1, Math.round(cssH * dpr));
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
  }
  // The editor's tools for fingers: what a key or the mouse gives, each a
  // 44-pixel button in the free space around the picture (upright in rows
  // under it, on its side in columns beside it). What does not fit there is
  // under "More", in a panel over the picture.
  var KEY = function(name) { return function() { sendKeys([name]); }; };
  var CTRL = function(name) { return function() { sendKeys(['CTRL', name]); }; };
  var COMMAND = function(name) {
    return function() { if (game) Module.ccall('zelvor_editor_command', null, ['number', 'string'], [game, name]); };
  };
  var EDITOR_TOOLS = [
    {id: 'undo', title: 'Undo (Ctrl+Z)', act: CTRL('Z')},
    {id: 'redo', title: 'Redo (Ctrl+Y)', act: CTRL('Y')},
    {id: 'tool-run', label: 'Run', title: 'Run the hero, or back to editing (Space)', act: KEY('SPACE')},
    {id: 'tool-try', label: 'Try', title: 'Try from where you tap next (Shift+Space)', act: COMMAND('try-here')},
    {id: 'tool-verify', label: 'Verify', title: 'Verify the block (V)', act: KEY('V')},
    {id: 'tool-route', label: 'Route', title: 'Try the route Verify found', act: COMMAND('try-route')},
    {id: 'tool-erase', label: 'Delete', title: 'Delete the selection (Delete)', act: KEY('DEL')},
    {id: 'tool-copy', label: 'Copy', title: 'Duplicate the selection (Ctrl+D)', act: CTRL('D')},
    {id: 'tool-flip', label: 'Flip', title: 'Mirror the block (F)', act: KEY('F')},
    {id: 'tool-save', label: 'Save', title: 'Save the block (Ctrl+S)', act: CTRL('S')},
    {id: 'tool-open', label: 'Open', title: 'Open a block from the library', act: COMMAND('open')},
    {id: 'tool-new', label: 'New', title: 'Start a new block', act: COMMAND('new')},
    {id: 'tool-play', label: 'Play', title: 'Play the game with the saved blocks', act: COMMAND('play')},
    {id: 'mode-22', label: 'Gem', title: 'Diamond (1)', mode: 22, act: KEY('1')},
    {id: 'mode-12', label: 'Box', title: 'Box (2)', mode: 12, act: KEY('2')},
    {id: 'mode-19', label: 'Box 2', title: 'Second box (3)', mode: 19, act: KEY('3')},
    {id: 'mode-13', label: 'Thorn', title: 'Thorn (4)', mode: 13, act: KEY('4')},
    {id: 'mode-14', label: 'Jump', title: 'Jump pad (5)', mode: 14, act: KEY('5')},
    {id: 'mode-18', label: 'Port', title: 'Teleport (6)', mode: 18, act: KEY('6')},
    {id: 'mode-16', label: 'Move', title: 'Move (7)', mode: 16, act: KEY('7')},
    {id: 'mode-17', label: 'Size', title: 'Resize (8)', mode: 17, act: KEY('8')},
    {id: 'mode-15', label: 'Erase', title: 'Delete tool (9)', mode: 15, act: KEY('9')},
    {id: 'mode-10', label: 'Pick', title: 'Select (S)', mode: 10, act: KEY('S')},
  ];
  var TOOL = 44, PITCH = 48;
  var toolBox = document.getElementById('editor-keys'), morePanel = document.getElementById('editor-more');
  var moreButton = document.createElement('button');
  moreButton.type = 'button';
  moreButton.id = 'tool-more';
  moreButton.textContent = 'More';
  moreButton.title = 'More tools';
  moreButton.addEventListener('click', function() { morePanel.classList.toggle('shown'); });
  EDITOR_TOOLS.forEach(function(t) {
    var b = document.getElementById(t.id);
    if (!b) {
      b = document.createElement('button');
      b.type = 'button';
      b.id = t.id;
      b.textContent = t.label;
      toolBox.appendChild(b);
    }
    b.title = t.title;
    b.setAttribute('aria-label', t.title);
    b.addEventListener('click', function() {
      t.act();
      morePanel.classList.remove('shown');
    });
    t.button = b;
  });
  toolBox.appendChild(moreButton);
  // The places for 44-pixel buttons in the free space, in the order they fill.
  function toolSlots(safe, vw, vh, left, top, cssW, cssH) {
    var slots = [];
    var sideRoom = left - safe.left, rightRoom = vw - safe.right - (left + cssW);
    var aboveRoom = top - safe.top, underRoom = vh - safe.bottom - (top + cssH);
    var columns = function(x0, room) {
      var cols = Math.floor((room - 4) / PITCH), rows = Math.floor((cssH - 4 + 4) / PITCH);
      for (var c = 0; c < cols; ++c) for (var r = 0; r < rows; ++r) slots.push([x0 + 4 + c * PITCH, top + 4 + r * PITCH]);
    };
    var rowsIn = function(y0, room) {
      var per = Math.floor((vw - safe.left - safe.right - 4) / PITCH), rows = Math.floor((room - 4) / PITCH);
      for (var r = 0; r < rows; ++r) for (var c = 0; c < per; ++c) slots.push([safe.left + 4 + c * PITCH, y0 + 4 + r * PITCH]);
    };
    if (Math.max(sideRoom, rightRoom) >= TOOL + 8) {
      columns(safe.left, sideRoom);
      columns(left + cssW, rightRoom);
    } else {
      // Under the picture first (the turn hint goes above it).
      rowsIn(top + cssH, underRoom);
      rowsIn(safe.top, aboveRoom);
    }
    return slots;
  }
  function editorShown() {
    return game ? Module._zelvor_editor_view(game, 0) > 0 : scene === 'editor';
  }
  function layoutEditorTools(safe, vw, vh, left, top, cssW, cssH) {
    var shown = editorShown();
    var slots = shown ? toolSlots(safe, vw, vh, left, top, cssW, cssH) : [];
    // Keep clear of the full screen button in its corner.
    var fs = document.getElementById('fullscreen');
    if (!fs.classList.contains('hidden')) {
      var fx = parseFloat(fs.style.left), fy = parseFloat(fs.style.top);
      slots = slots.filter(function(p) { return p[0] + TOOL <= fx || p[0] >= fx + TOOL || p[1] + TOOL <= fy || p[1] >= fy + TOOL; });
    }
    shown = shown && slots.length >= 3;
    toolBox.classList.toggle('shown', shown);
    if (!shown) {
      morePanel.classList.remove('shown');
      return false;
    }
    var inline = slots.length >= EDITOR_TOOLS.length ? EDITOR_TOOLS.length : slots.length - 1;
    EDITOR_TOOLS.forEach(function(t, i) {
      var b = t.button;
      if (i < inline) {
        if (b.parentNode !== toolBox) toolBox.insertBefore(b, moreButton);
        b.style.left = slots[i][0] + 'px';
        b.style.top = slots[i][1] + 'px';
      } else if (b.parentNode !== morePanel) {
        morePanel.appendChild(b);
      }
    });
    var more = inline < EDITOR_TOOLS.length;
    moreButton.style.display = more ? '' : 'none';
    if (more) {
      moreButton.style.left = slots[inline][0] + 'px';
      moreButton.style.top = slots[inline][1] + 'px';
      // The panel over the middle of the picture.
      var count = EDITOR_TOOLS.length - inline, perRow = Math.max(1, Math.min(count, Math.floor((cssW - 8) / PITCH)));
      morePanel.style.width = (perRow * PITCH) + 'px';
      morePanel.style.left = Math.round(left + (cssW - perRow * PITCH - 8) / 2) + 'px';
      morePanel.style.top = Math.round(top + (cssH - Math.ceil(count / perRow) * PITCH - 8) / 2) + 'px';
    } else {
      morePanel.classList.remove('shown');
    }
    return true;
  }
  // The tools show the editor's state: the current mode lit, Run or Edit.
  var toolState = '';
  function followEditorTools() {
    var up = editorShown();
    if (up !== toolBox.classList.contains('shown')) layout();
    if (!up) return;
    var mode = Module._zelvor_editor_view(game, 4), editing = Module._zelvor_editor_view(game, 3) === 1;
    var state = mode + (editing ? 'e' : 'r');
    if (state === toolState) return;
    toolState = state;
    EDITOR_TOOLS.forEach(function(t) { if (t.mode) t.button.classList.toggle('on', t.mode === mode); });
    var run = document.getElementById('tool-run');
    run.textContent = editing ? 'Run' : 'Edit';
    run.classList.toggle('on', !editing);
  }

  layout();

  // Turning the phone chooses the frame again. The game takes it when the
  // screen can be built again without loss (a run in progress pauses and
  // keeps its frame until it ends); the page follows the game's frame.
  function shapeChanged() {
    if (game && !params.get('window')) {
      var wanted = chooseWindow();
      // The screen built for the new frame is laid out for the size it will
      // be drawn at.
      var safe = insets();
      var aw = Math.max(1, window.innerWidth - safe.left - safe.right), ah = Math.max(1, window.innerHeight - safe.top - safe.bottom);
      var cssW = Math.max(1, Math.floor(wanted[0] * Math.min(aw / wanted[0], ah / wanted[1])));
      Module._zelvor_set_frame(game, wanted[0], wanted[1], FULLSCREEN_SIZE * wanted[0] / cssW);
    }
    layout();
  }
  window.addEventListener('resize', shapeChanged);
  window.addEventListener('orientationchange', function() { setTimeout(shapeChanged, 50); });
  // Phone manners: the screen stays on while a run is on (the lock is let
  // go on pause and at the end), and a run's end buzzes briefly where the
  // device can (the game's setting "vibrationOn" turns it off).
  var RUNNING = 2, OVER = 4;
  var runState = 0, wakeLock = null, wakeAsked = false;
  window.zelvorManners = {vibrations: 0, wakeLocked: false};
  function keepAwake(on) {
    if (on && !wakeLock && !wakeAsked && navigator.wakeLock && document.visibilityState === 'visible') {
      wakeAsked = true;
      navigator.wakeLock.request('screen').then(function(lock) {
        wakeAsked = false;
        wakeLock = lock;
        window.zelvorManners.wakeLocked = true;
        lock.addEventListener('release', function() {
          if (wakeLock === lock) wakeLock = null;
          window.zelvorManners.wakeLocked = false;
        });
        if (runState !== RUNNING) keepAwake(false);
      }, function() { wakeAsked = false; });
    } else if (!on && wakeLock) {
      var lock = wakeLock;
      wakeLock = null;
      window.zelvorManners.wakeLocked = false;
      lock.release().catch(function() {});
    }
  }
  function watchRun() {
    var now = Module._zelvor_run_state(game);
    if (now === runState) return;
    if (now === OVER && runState === RUNNING && navigator.vibrate && Module._zelvor_vibration_on(game)) {
      navigator.vibrate(60);
      window.zelvorManners.vibrations++;
    }
    runState = now;
    keepAwake(now === RUNNING);
  }
  // Naming by touch: a real text field lies over the game's text box (the
  // focused one, else the one shown), so a tap on it opens the phone's
  // keyboard; what is typed there is the box's text.
  var field = document.getElementById('text-field');
  function followTextBox() {
    var w = Module._zelvor_edit_box(game, 2);
    field.classList.toggle('shown', w > 0);
    if (!(w > 0)) {
      if (document.activeElement === field) field.blur();
      return;
    }
    var r = canvas.getBoundingClientRect(), per = r.width / frame[0];
    var x = Module._zelvor_edit_box(game, 0), y = Module._zelvor_edit_box(game, 1);
    var h = Module._zelvor_edit_box(game, 3);
    var focused = Module._zelvor_edit_box(game, 4) === 1;
    // Where the game's box is drawn too small to read, what is typed shows
    // in the field itself while it has the focus, at a size that reads.
    var readable = focused && h * per < 22;
    field.classList.toggle('readable', readable);
    var width = readable ? Math.max(w * per, 200) : w * per;
    field.style.left = Math.max(4, Math.min(r.left + x * per, window.innerWidth - width - 4)) + 'px';
    field.style.top = (r.bottom - (y + h) * per) + 'px';
    field.style.width = width + 'px';
    field.style.height = Math.max(h * per, 44) + 'px';
    if (document.activeElement !== field) field.value = Module.UTF8ToString(Module._zelvor_edit_text(game));
    if (focused && document.activeElement !== field) field.focus({preventScroll: true});
    else if (!focused && document.activeElement === field) field.blur();
  }
  field.addEventListener('focus', function() {
    if (game) Module._zelvor_edit_focus(game, 1);
  });
  field.addEventListener('blur', function() {
    if (game) Module._zelvor_edit_focus(game, 0);
  });
  field.addEventListener('input', function() {
    if (game) Module.ccall('zelvor_edit_replace', null, ['number', 'string'], [game, field.value]);
  });
  field.addEventListener('keydown', function(e) {
    if (e.key === 'Enter' || e.key === 'Escape') {
      e.preventDefault();
      if (game) {
        Module.ccall('zelvor_key', null, ['number', 'string', 'number'], [game, e.key === 'Enter' ? 'ENTER' : 'ESC', 1]);
        Module.ccall('zelvor_key', null, ['number', 'string', 'number'], [game, e.key === 'Enter' ? 'ENTER' : 'ESC', 0]);
      }
      field.blur();
    }
  });

  function followFrame() {
    if (game) {
      followTextBox();
      var w = Module._zelvor_frame_size(game, 0), h = Module._zelvor_frame_size(game, 1);
      if (w !== frame[0] || h !== frame[1]) {
        frame = [w, h];
        layout();
      }
      watchRun();
      followEditorTools();
    }
    requestAnimationFrame(followFrame);
  }
  requestAnimationFrame(followFrame);

  function fail(text) {
    loading.classList.remove('done');
    loading.classList.add('failed');
    statusLine.textContent = text;
    window.zelvorError = text;
  }
  if (!frame) {
    fail('?window must be WxH, e.g. 960x640');
    return;
  }

  // The query as the runner's flags.
  var args = ['--scene', scene, '--window', frame[0] + 'x' + frame[1]];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('frames')) args.push('--frames', params.get('frames'));
  if (params.has('input')) args.push('--input', '/run/input.txt');
  // The library keeps its file's name: a record names its library by it.
  var libraryFile = '/run/library.plist';
  if (params.has('library')) {
    try {
      var named = /([A-Za-z0-9_.-]{1,64}\.plist)$/.exec(new URL(params.get('library'), window.location.href).pathname);
      if (named) libraryFile = '/run/' + named[1];
    } catch (e) {
      // not an address: the fetch below says so
    }
    args.push('--library', libraryFile);
  }
  if (params.get('trace') === '1') {
    args.push('--page-trace');
    window.zelvorTrace = [];
  }
  if (params.get('fast') === '1') args.push('--page-fast');
  if (params.has('fastfrom')) args.push('--page-fast-from', params.get('fastfrom'));
  if (params.get('timedrawing') === '1') args.push('--page-time-drawing');
  if (params.get('twopass') === '1') args.push('--page-two-pass');
  if (params.get('checkpasses') === '1') args.push('--page-check-passes');
  if (params.has('player')) args.push('--player', params.get('player'));

  // Where the server is. A ?server= is taken only when it is the page's own
  // origin or one the build names: a link cannot send the player's name and
  // runs elsewhere. Without one, the page plays with its own origin when the
  // server that sent the page says it is a Zelvor server (scripts/server.sh
  // --web names itself in the page's Server-Timing, which the page reads
  // without asking again); a plain file server says nothing and nothing
  // online shows. The game keeps the server it was given, so a later visit
  // offline still queues its runs.
  var allowedServers = ((window.zelvorBuild && window.zelvorBuild.servers) || []).map(function(s) {
    try { return new URL(s).origin; } catch (e) { return null; }
  });
  function askedServer() {
    if (!params.has('server')) return null;
    var u;
    try {
      u = new URL(params.get('server'), window.location.href);
    } catch (e) {
      u = null;
    }
    var ok = u && /^https?:$/.test(u.protocol) && !u.username && !u.password &&
        (u.origin === window.location.origin || allowedServers.indexOf(u.origin) >= 0);
    if (!ok) {
      console.warn('W/page: ?server=' + params.get('server') + ': not this page\'s own server ' +
          'nor one the build names (ZELVOR_WEB_SERVERS); not used');
      return null;
    }
    return u.origin + u.pathname.replace(/\/+$/, '');
  }
  function servedByServer() {
    try {
      var nav = performance.getEntriesByType('navigation')[0];
      return !!(nav && nav.serverTiming && nav.serverTiming.some(function(t) { return t.name === 'zelvor-server'; }));
    } catch (e) {
      return false;
    }
  }
  var server = askedServer() || (/^https?:$/.test(window.location.protocol) && servedByServer() ? window.location.origin : null);
  window.zelvorServer = server;
  if (server) args.push('--server', server);

  var game = 0;
  var sawGesture = false, askedPersist = false;
  var Module = window.Module = {
    canvas: canvas,
    arguments: args,
    preRun: [function() {
      var FS = Module.FS;
      // The package carries one copy of the 1x art for both 1x folders.
      FS.mkdirTree('/resources');
      FS.symlink('/resources/ipad', '/resources/iphone5');
      // The sounds come after the first frame (none plays before the first
      // tap): until then the game finds empty stand-ins where they will be.
      FS.mkdirTree('/resources/sounds');
      ((window.zelvorBuild && window.zelvorBuild.sounds) || []).forEach(function(name) {
        FS.writeFile('/resources/sounds/' + name, new Uint8Array(0));
      });
      // The writable folder: the settings store and the writable copies.
      FS.mkdir('/userdata');
      FS.mount(Module.IDBFS, {}, '/userdata');
      Module.addRunDependency('storage');
      FS.syncfs(true, function(err) {
        if (err) console.warn('W/storage: the browser\'s storage cannot be read: ' + err);
        Module.removeRunDependency('storage');
      });
      FS.mkdir('/run');
      [['input', '/run/input.txt'], ['library', libraryFile]].forEach(function(f) {
        if (!params.has(f[0])) return;
        var dep = 'fetch-' + f[0];
        Module.addRunDependency(dep);
        fetch(params.get(f[0])).then(function(r) {
          if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
          return r.arrayBuffer();
        }).then(function(bytes) {
          FS.writeFile(f[1], new Uint8Array(bytes));
          Module.removeRunDependency(dep);
        }).catch(function(e) {
          fail('?' + f[0] + '=' + params.get(f[0]) + ': cannot fetch it (' + e.message + ')');
        });
      });
    }],
    setStatus: function(text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        var pct = Math.round(100 * Number(m[1]) / Math.max(1, Number(m[2])));
        fill.style.width = pct + '%';
        loading.setAttribute('aria-valuenow', String(pct));
        statusLine.textContent = 'Loading… ' + pct + '%';
      }
    },
    print: function(text) { console.log(text); },
    printErr: function(text) { console.error(text); },
    onGameReady: function(g) {
      game = g;
      loading.classList.add('done');
      layout();
      canvas.focus();
      // Once the first frame is on the screen: what can wait for it.
      requestAnimationFrame(function() {
        requestAnimationFrame(function() {
          window.zelvorFirstFrame = performance.now();
          if (Module.zelvorAudio) Module.zelvorAudio.fetchLater('sounds/');
          var worker = 'serviceWorker' in navigator && params.get('sw') !== '0';
          if (worker) {
            navigator.serviceWorker.register('zelvor-sw.js').catch(function(e) {
              console.warn('W/page: no offline copy: ' + e.message);
            });
          }
          if (Math.min(window.devicePixelRatio || 1, pixelRatioCap) >= 2) fetchSharperArt(worker);
        });
      });
    },
    onGameError: function(text) { fail(text); },
    // The browser may clear a site's storage when space runs short: once a
    // save follows a player's gesture (there is progress to keep), ask it to
    // keep ours.
    onStorageSave: function() {
      if (!sawGesture || askedPersist || !navigator.storage || !navigator.storage.persist) return;
      askedPersist = true;
      navigator.storage.persist().then(function(kept) {
        window.zelvorPersisted = kept;
      }, function() {});
    },
    onGameFinished: function(frames) { window.zelvorFinished = frames; },
  };

  // A screen of two device pixels a point or more draws the 2x art: fetched
  // after the first frame (the first visit stays small), through the service
  // worker once it runs (which keeps it with this build's files), written
  // where the 2048-wide class's pictures go, and taken by the game between
  // runs (decoding it would hitch a run in play).
  window.zelvorSharp = {fetched: 0, pictures: 0, at: 0};
  function fetchSharperArt(worker) {
    var names = (window.zelvorBuild && window.zelvorBuild.art2x) || [];
    if (!names.length) return;
    var controlled = !worker ? Promise.resolve() : new Promise(function(resolve) {
      if (navigator.serviceWorker.controller) return resolve();
      navigator.serviceWorker.addEventListener('controllerchange', resolve);
      setTimeout(resolve, 15000);  // no worker after all: straight from the server
    });
    controlled.then(function() {
      return Promise.all(names.map(function(name) {
        return fetch('art2x/' + name).then(function(r) {
          if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
          return r.arrayBuffer();
        }).then(function(bytes) { return [name, new Uint8Array(bytes)]; });
      }));
    }).then(function(files) {
      files.forEach(function(f) {
        var file = '/resources/ipadhd/' + f[0];
        Module.FS.mkdirTree(file.substring(0, file.lastIndexOf('/')));
        Module.FS.writeFile(file, f[1]);
      });
      window.zelvorSharp.fetched = files.length;
      takeSharperArt();
    }).catch(function(e) {
      console.warn('W/page: the sharper pictures did not come (' + e.message + '); the 1x ones stay');
    });
  }
  function takeSharperArt() {
    if (Module._zelvor_run_state(game) === RUNNING) {
      setTimeout(takeSharperArt, 500);
      return;
    }
    window.zelvorSharp.pictures = Module._zelvor_sharpen(game);
    window.zelvorSharp.at = performance.now();
  }

  // For tests and benchmarks.
  window.zelvor = {
    ready: function() { return game !== 0; },
    frames: function() { return game ? Module._zelvor_frames(game) : 0; },
    drawCalls: function() { return game ? Module._zelvor_draw_calls(game) : 0; },
    fingerIds: function() {  // the game's ids of the fingers down
      var bits = game ? Module._zelvor_finger_ids(game) : 0, ids = [];
      for (var i = 0; i < 31; ++i) if (bits & (1 << i)) ids.push(i);
      return ids;
    },
    labels: function() {  // the texts shown now, in the scene's order
      return window.zelvor.labelBoxes().map(function(l) { return l[0]; });
    },
    labelBoxes: function() {  // [[text, x, y, w, h], ...] in design points, y up
      return game ? JSON.parse(Module.UTF8ToString(Module._zelvor_labels(game))) : [];
    },
    textSizes: function() {  // [[size, text, in a text box], ...]: every text shown, its size in design points
      return game ? JSON.parse(Module.UTF8ToString(Module._zelvor_text_sizes(game))) : [];
    },
    buttons: function() {  // [[x, y, w, h], ...] in design points, y up
      return game ? JSON.parse(Module.UTF8ToString(Module._zelvor_buttons(game))) : [];
    },
    frame: function() { return frame.slice(); },
    editorView: function() {  // the editor's [zoom, x, y, edit mode, editor mode]
      return game ? [0, 1, 2, 3, 4].map(function(i) { return Module._zelvor_editor_view(game, i); }) : [];
    },
    stats: function(which) { return game ? Module._zelvor_stats(game, which) : 0; },
    readFile: function(path) {
      try { return Module.FS.readFile(path, {encoding: 'utf8'}); } catch (e) { return null; }
    },
    storageIdle: function() { return Module.zelvorStorage ? Module.zelvorStorage.idle() : Promise.resolve(); },
  };

  // --- input --------------------------------------------------------------------
  var DOWN = 0, MOVE = 1, UP = 2, CANCEL = 3;
  function where(x, y) {
    var r = canvas.getBoundingClientRect();
    return [(x - r.left) / Math.max(1, r.width), (y - r.top) / Math.max(1, r.height)];
  }
  function unlockAudio() {
    sawGesture = true;
    if (Module.zelvorAudio) Module.zelvorAudio.unlock();
  }
  // A tap anywhere on the screen is a tap on the game: on the free space
  // around the picture it lands outside the game's screen, where no button
  // is (a jump in a run, a tap outside the buttons on an overlay). The
  // page's own controls keep theirs.
  function pageControl(target) {
    return target && target.closest && target.closest('button, input, textarea, a, #editor-more');
  }
  function touches(phase) {
    return function(e) {
      if (pageControl(e.target)) return;
      e.preventDefault();  // no scrolling, no zoom, no mouse events made up from it
      if (phase === DOWN || phase === UP) unlockAudio();
      if (!game) return;
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i];
        var p = where(t.clientX, t.clientY);
        Module._zelvor_touch(game, phase, t.identifier & 0x7fffffff, p[0], p[1]);
      }
    };
  }
  document.addEventListener('touchstart', touches(DOWN), {passive: false});
  document.addEventListener('touchmove', touches(MOVE), {passive: false});
  document.addEventListener('touchend', touches(UP), {passive: false});
  document.addEventListener('touchcancel', touches(CANCEL), {passive: false});

  function mouse(phase) {
    return function(e) {
      if (phase === DOWN && pageControl(e.target)) return;
      if ((e.button === 1 || e.button === 2) && phase !== MOVE) {
        if (game) {
          var q = where(e.clientX, e.clientY);
          Module._zelvor_mouse_button(game, e.button, phase === DOWN ? 1 : 0, q[0], q[1]);
        }
        e.preventDefault();
        return;
      }
      if (e.button !== 0 && phase !== MOVE) return;
      if (phase === DOWN) {
        unlockAudio();
        canvas.focus();
        e.preventDefault();
      }
      if (!game) return;
      var p = where(e.clientX, e.clientY);
      Module._zelvor_touch(game, phase, -1, p[0], p[1]);
    };
  }
  document.addEventListener('mousedown', mouse(DOWN));
  window.addEventListener('mousemove', mouse(MOVE));
  window.addEventListener('mouseup', mouse(UP));
  canvas.addEventListener('wheel', function(e) {
    e.preventDefault();
    if (!game) return;
    // Steps, positive away from the user; a pixel-scrolling pad gives about
    // a hundred pixels a step.
    var per = e.deltaMode === 0 ? 100 : e.deltaMode === 1 ? 3 : 1;
    var steps = function(d) { return d ? -(Math.round(d / per) || Math.sign(d)) : 0; };
    Module._zelvor_wheel(game, steps(e.deltaX), steps(e.deltaY));
  }, {passive: false});
  // No long-press menu, no text selection, no double-tap zoom over the game.
  document.addEventListener('contextmenu', function(e) { if (!pageControl(e.target)) e.preventDefault(); });
  document.addEventListener('selectstart', function(e) { if (!pageControl(e.target)) e.preventDefault(); });
  document.addEventListener('dblclick', function(e) { e.preventDefault(); });

  // The runner's key names; the game knows which of them it takes.
  var CODES = {
    Space: 'SPACE', AltLeft: 'ALT', Enter: 'ENTER', NumpadEnter: 'ENTER', Escape: 'ESC',
    Backspace: 'BACKSPACE', Delete: 'DEL', ShiftLeft: 'SHIFT', ShiftRight: 'SHIFT',
    ControlLeft: 'CTRL', ControlRight: 'CTRL', PageUp: 'PAGEUP', PageDown: 'PAGEDOWN',
    ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT', Tab: 'TAB',
    Home: 'HOME', End: 'END', Minus: 'MINUS', NumpadSubtract: 'MINUS', NumpadAdd: 'PLUS',
    Equal: 'PLUS', Slash: 'SLASH',
  };
  function keyName(e) {
    var d = /^Digit(\d)$/.exec(e.code);  // digits by position, whatever the layout
    if (d) return d[1];
    if (/^F\d{1,2}$/.test(e.code)) return e.code;
    if (CODES[e.code]) return CODES[e.code];
    if (e.key && /^[a-z]$/i.test(e.key)) return e.key.toUpperCase();
    return null;
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      // Full screen is the landscape game: lock it where the browser lets us.
      document.documentElement.requestFullscreen().then(function() {
        if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function() {});
      }).catch(function() {});
    }
  }
  function key(pressed) {
    return function(e) {
      if (e.target === field) return;  // the field's own input goes to the box
      if (pressed) unlockAudio();
      var name = keyName(e);
      // F is the editor's own key; elsewhere it is full screen.
      if (pressed && name === 'F' && scene !== 'editor' && !e.repeat) toggleFullscreen();
      if (name && ['SPACE', 'UP', 'DOWN', 'LEFT', 'RIGHT', 'TAB', 'BACKSPACE'].indexOf(name) >= 0) e.preventDefault();
      if (!game) return;
      if (name && !(pressed && e.repeat)) Module.ccall('zelvor_key', null, ['number', 'string', 'number'], [game, name, pressed ? 1 : 0]);
      if (pressed && e.key && e.key.length === 1 && !e.ctrlKey && !e.metaKey) {
        Module.ccall('zelvor_text', null, ['number', 'string'], [game, e.key]);
      }
    };
  }
  window.addEventListener('keydown', key(true));
  window.addEventListener('keyup', key(false));

  document.getElementById('fullscreen').addEventListener('click', function(e) {
    toggleFullscreen();
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', layout);
  // A finger's press of keys held together (Ctrl+Z), let go last first.
  function sendKeys(names) {
    if (!game) return;
    var send = function(name, down) { Module.ccall('zelvor_key', null, ['number', 'string', 'number'], [game, name, down]); };
    names.forEach(function(n) { send(n, 1); });
    names.slice().reverse().forEach(function(n) { send(n, 0); });
  }

  // Back online: a run that waits to be sent goes now, not after its wait.
  window.addEventListener('online', function() {
    if (game) Module._zelvor_network_back(game);
  });

  document.addEventListener('visibilitychange', function() {
    var visible = document.visibilityState !== 'hidden';
    if (Module.zelvorAudio) Module.zelvorAudio.setHidden(!visible);
    if (game) Module._zelvor_visibility(game, visible ? 1 : 0);
  });

  // Files for the editor: one chosen with the file picker (its Import) or
  // dropped on the page reaches the game as a file dropped on its window,
  // through the browser's file system, each in a folder of its own so that
  // the game names it by its own name. Only the first 256 KiB and a byte
  // are read: the game refuses a larger file with its own line.
  var BLOCK_FILE_LIMIT = 256 * 1024;
  var filesGiven = 0;
  function giveFile(file) {
    if (!game || !file) return;
    file.slice(0, BLOCK_FILE_LIMIT + 1).arrayBuffer().then(function(buffer) {
      var dir = '/dropped/' + (++filesGiven);
      Module.FS.mkdirTree(dir);
      var path = dir + '/' + (file.name.replace(/[\/\x00-\x1f]/g, '_') || 'file');
      Module.FS.writeFile(path, new Uint8Array(buffer));
      Module.ccall('zelvor_drop_file', null, ['number', 'string'], [game, path]);
    }).catch(function() {});
  }
  var filePicker = document.createElement('input');
  filePicker.type = 'file';
  filePicker.accept = '.zelvor-block';
  filePicker.style.display = 'none';
  filePicker.addEventListener('change', function() {
    giveFile(filePicker.files && filePicker.files[0]);
    filePicker.value = '';
  });
  document.body.appendChild(filePicker);
  // A browser opens its file picker only within a moment of a tap; when the
  // game's frame came too late for that, a button of the page asks for the tap.
  var chooseButton = document.createElement('button');
  chooseButton.type = 'button';
  chooseButton.id = 'choose-file';
  chooseButton.className = 'hidden';
  chooseButton.textContent = 'Choose a .zelvor-block file';
  chooseButton.addEventListener('click', function() {
    chooseButton.className = 'hidden';
    filePicker.click();
  });
  document.body.appendChild(chooseButton);
  window.addEventListener('zelvor-pick-file', function() {
    if (navigator.userActivation && !navigator.userActivation.isActive) {
      chooseButton.className = '';
      setTimeout(function() { chooseButton.className = 'hidden'; }, 15000);
      return;
    }
    filePicker.click();
  });
  function carriesFiles(e) {
    return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types || [], 'Files') >= 0;
  }
  document.addEventListener('dragover', function(e) {
    if (carriesFiles(e)) e.preventDefault();
  });
  document.addEventListener('drop', function(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    giveFile(e.dataTransfer.files[0]);
  });

  // The host's methods arrive as 'zelvor-host' events; a page that shows ads
  // or a store page listens for them. By default nothing happens.
  window.addEventListener('zelvor-host', function() {});
})();
