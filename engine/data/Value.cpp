/*
 * Implements the reference-counted string, array and dictionary objects. The create() functions
 * hand back autoreleased objects, so a caller that keeps one holds it in a RefPtr, as the
 * containers do with their elements. The typed dictionary lookups all go through objectForKey().
 */
#include "engine/data/Value.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace engine {

String* String::create(const std::string& text) {
    return createAutoreleased<String>(text);
}

long long String::longValue() const {
    // strtoll already saturates at the 64-bit limits (and sets ERANGE).
    return std::strtoll(text_.c_str(), nullptr, 10);
}

int String::intValue() const {
    const long long v = longValue();
    // "3000000000" gives 2147483647 here, where a bare cast would wrap to -1294967296.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

Array* Array::create() {
    return createAutoreleased<Array>();
}

void Array::insertObject(Ref* obj, size_t index) {
    // An index past the end appends: 9 in an array of two becomes 2.
    if (index > items_.size())
        index = items_.size();
    items_.insert(items_.begin() + static_cast<long>(index), RefPtr<Ref>(obj));
    ++revision_;
}

bool Array::removeObject(Ref* obj) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [obj](const RefPtr<Ref>& p) { return p.get() == obj; });
    if (it == items_.end())
        return false;
    // Keep the object alive until the erase is complete.
    RefPtr<Ref> hold = *it;
    items_.erase(it);
    ++revision_;
    return true;
}

void Array::removeObjectAtIndex(size_t i) {
    if (i >= items_.size())
        return;
    // Released only on return, so an object whose last reference was the array's is destroyed
    // after the erase and the new revision, not in the middle of them.
    RefPtr<Ref> hold = items_[i];
    items_.erase(items_.begin() + static_cast<long>(i));
    ++revision_;
}

bool Array::containsObject(const Ref* obj) const {
    return indexOfObject(obj) >= 0;
}

// Compares addresses, not contents: two string objects with equal text do not match.
long Array::indexOfObject(const Ref* obj) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == obj)
            return static_cast<long>(i);
    return -1;
}

Dictionary* Dictionary::create() {
    return createAutoreleased<Dictionary>();
}

Ref* Dictionary::objectForKey(const std::string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.get();
}

String* Dictionary::stringForKey(const std::string& key) const {
    // A null from objectForKey() passes through the cast as null, so a missing key and an object
    // of another type look alike to the caller.
    return dynamic_cast<String*>(objectForKey(key));
}
Array* Dictionary::arrayForKey(const std::string& key) const {
    return dynamic_cast<Array*>(objectForKey(key));
}
Dictionary* Dictionary::dictionaryForKey(const std::string& key) const {
    return dynamic_cast<Dictionary*>(objectForKey(key));
}

void Dictionary::setObject(Ref* obj, const std::string& key) {
    // Null removes the key, so no entry holds null and hasKey() means that there is an object.
    if (!obj) {
        items_.erase(key);
        return;
    }
    items_[key] = obj;
}

}  // namespace engine
