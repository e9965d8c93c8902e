#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class SynObjectArena;

// A feed object's attributes: qualified name -> value, kept in insertion
// order (setting a name already there replaces its value in place), so
// that what the object writes comes out in a fixed order. Equality
// ignores the order.
//
// Every name and value lives in one block: a header, then one record per
// attribute (the name's and the value's byte counts, then their bytes). A
// parsed element's attributes thus cost one allocation, or none when the
// block comes from the parse's arena (setAll).
//
// An arena block belongs to the arena, which lives as long as the object
// holding the store was made in it (see SynObjectArena.h). So such a
// block never leaves its store: a copy or a move of the store, and a
// change that outgrows the block, take a heap block of their own (a moved
// store is left empty).
class SynAttributes {
public:
    struct Entry {
        std::string_view name;
        std::string_view value;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator() = default;
        explicit Iterator(const std::byte* record)
            : m_record(record)
        {
        }
        Entry operator*() const;
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        const std::byte* m_record = nullptr;
    };

    SynAttributes() = default;
    SynAttributes(std::initializer_list<Entry> entries);
    SynAttributes(const SynAttributes& other);
    SynAttributes(SynAttributes&& other);
    SynAttributes& operator=(const SynAttributes& other);
    SynAttributes& operator=(SynAttributes&& other);
    ~SynAttributes();

    bool isEmpty() const { return size() == 0; }
    size_t size() const;
    // A view into the store, valid until it next changes.
    std::optional<std::string_view> get(std::string_view name) const;
    std::optional<std::string> valueForKey(std::string_view name) const;
    void set(std::string_view name, std::string_view value);
    // Returns whether the name was there.
    bool remove(std::string_view name);
    // Sets each entry in turn, as set() would. An empty store takes them
    // in one block of their exact size, from `arena` when given.
    // Requires: `arena`, when given, is the one the object holding this
    // store was made in.
    void setAll(std::span<const Entry> entries, SynObjectArena* arena = nullptr);

    Iterator begin() const;
    Iterator end() const;

    bool operator==(const SynAttributes& other) const;

private:
    struct Header {
        uint32_t count;
        // Bytes of records in use and room for them after the header.
        uint32_t used;
        uint32_t capacity;
        bool inArena;
    };

    const Header* header() const { return reinterpret_cast<const Header*>(m_block); }
    Header* header() { return reinterpret_cast<Header*>(m_block); }
    std::byte* records() const { return m_block + sizeof(Header); }
    // The offset of the named record after the header, or nullopt.
    std::optional<size_t> find(std::string_view name) const;
    // Replaces `removed` bytes of records at `offset` with a record of
    // `inserted` (none when null), growing into a heap block when needed.
    void splice(size_t offset, size_t removed, const Entry* inserted, int countChange);
    void adoptCopyOf(const SynAttributes& other);
    void release();

    std::byte* m_block = nullptr;
};
