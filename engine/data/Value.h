#pragma once
// Property-list objects: string objects, object arrays and string-keyed
// dictionaries, all reference counted. Every scalar read from a property list
// is held as its text (an integer as its decimal text, true as "true").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"

namespace engine {

class String : public Ref {
  public:
    static String* create(const std::string& text);
    bool init(const std::string& text) {
        text_ = text;
        return true;
    }
    const std::string& getString() const { return text_; }
    const char* getCString() const { return text_.c_str(); }
    // The C library's atoi rule (leading blanks, optional sign, leading
    // digits, else 0), except that a number beyond int saturates at INT_MIN
    // or INT_MAX instead of wrapping.
    int intValue() const;
    // The same rule on 64 bits: callers that must tell a huge number from
    // INT_MAX (a price no player can pay) read this one.
    long long longValue() const;
    bool isEqual(const std::string& s) const { return text_ == s; }

  private:
    std::string text_;
};

class Array : public Ref {
  public:
    static Array* create();
    bool init() { return true; }

    size_t count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Ref* getObjectAtIndex(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
    void addObject(Ref* obj) {
        items_.emplace_back(obj);
        ++revision_;
    }
    void insertObject(Ref* obj, size_t index);
    // Removes the first occurrence of obj; false when absent.
    bool removeObject(Ref* obj);
    void removeObjectAtIndex(size_t i);
    void removeAllObjects() {
        items_.clear();
        ++revision_;
    }
    bool containsObject(const Ref* obj) const;
    long indexOfObject(const Ref* obj) const;  // -1 when absent
    // Changes with every change of the array's contents, so that what is
    // worked out from them can tell when to work it out again.
    uint64_t getRevision() const { return revision_; }

    // Iteration over the retained objects. The loop must not change the array.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<RefPtr<Ref>> items_;
    uint64_t revision_ = 0;
};

class Dictionary : public Ref {
  public:
    static Dictionary* create();
    bool init() { return true; }

    Ref* objectForKey(const std::string& key) const;
    // The object under key when it is a string object, else null.
    String* stringForKey(const std::string& key) const;
    Array* arrayForKey(const std::string& key) const;
    Dictionary* dictionaryForKey(const std::string& key) const;
    void setObject(Ref* obj, const std::string& key);
    void setString(const std::string& text, const std::string& key) {
        setObject(String::create(text), key);
    }
    void removeObjectForKey(const std::string& key) { items_.erase(key); }
    size_t count() const { return items_.size(); }
    bool hasKey(const std::string& key) const { return items_.count(key) != 0; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::map<std::string, RefPtr<Ref>> items_;
};

}  // namespace engine
