/*
 * Stores attributes as packed records in one block behind m_block, which is null when there are
 * none. Lookup and iteration walk the records from the first, the two sizes in each giving the
 * step to the next. Single changes find an offset and let splice() rewrite the bytes there, while
 * setAll() fills an empty store in one pass if no name repeats. The inArena flag decides
 * ownership: release() deletes a heap block but merely forgets an arena block, so a move must
 * check the flag before it takes the pointer.
 */
#include "clients/feed/SynAttributes.h"

#include "clients/feed/SynObjectArena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

using Entry = SynAttributes::Entry;

// A record: the name's and the value's byte counts, then their bytes.
constexpr size_t SizesBytes = 2 * sizeof(uint32_t);

// The header and the records hold 32-bit sizes, so a larger one throws instead of being cut short.
uint32_t checkedSize(size_t bytes)
{
    if (bytes > std::numeric_limits<uint32_t>::max())
        throw std::length_error("feed attributes too long");
    return static_cast<uint32_t>(bytes);
}

// Records are packed without padding, so a size may be unaligned and is read with memcpy. Name
// "id" with value "x" takes 8 + 2 + 1 = 11 bytes, and the next record starts at offset 11.
uint32_t readSize(const std::byte* at)
{
    uint32_t size = 0;
    std::memcpy(&size, at, sizeof(size));
    return size;
}

size_t recordBytes(const Entry& entry)
{
    return SizesBytes + entry.name.size() + entry.value.size();
}

size_t recordBytesAt(const std::byte* record)
{
    return SizesBytes + readSize(record) + readSize(record + sizeof(uint32_t));
}

// An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
void copyBytes(std::byte* to, std::string_view text)
{
    if (!text.empty())
        std::memcpy(to, text.data(), text.size());
}

void writeRecord(std::byte* at, const Entry& entry)
{
    const uint32_t sizes[2] = {checkedSize(entry.name.size()), checkedSize(entry.value.size())};
    std::memcpy(at, sizes, SizesBytes);
    copyBytes(at + SizesBytes, entry.name);
    copyBytes(at + SizesBytes + entry.name.size(), entry.value);
}

bool hasRepeatedName(std::span<const Entry> entries)
{
    for (size_t i = 1; i < entries.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (entries[i].name == entries[j].name)
                return true;
        }
    }
    return false;
}

}

Entry SynAttributes::Iterator::operator*() const
{
    const uint32_t nameSize = readSize(m_record);
    const auto* text = reinterpret_cast<const char*>(m_record + SizesBytes);
    return {std::string_view(text, nameSize), std::string_view(text + nameSize, readSize(m_record + sizeof(uint32_t)))};
}

SynAttributes::Iterator& SynAttributes::Iterator::operator++()
{
    m_record += recordBytesAt(m_record);
    return *this;
}

SynAttributes::SynAttributes(std::initializer_list<Entry> entries)
{
    setAll(std::span(entries.begin(), entries.size()));
}

SynAttributes::SynAttributes(const SynAttributes& other)
{
    adoptCopyOf(other);
}

SynAttributes::SynAttributes(SynAttributes&& other)
{
    // Taking over an arena block would let it outlive its arena, so it is copied to the heap. That
    // copy can throw, which is why the move is not noexcept.
    if (other.m_block && other.header()->inArena)
        adoptCopyOf(other);
    else
        m_block = other.m_block;
    // An arena block is only ever given back with its arena.
    other.m_block = nullptr;
}

SynAttributes& SynAttributes::operator=(const SynAttributes& other)
{
    if (this != &other) {
        // The copy is made before the old block goes, so a failed allocation leaves this store as
        // it was. The exchange empties `copy`, whose destructor would otherwise free the block
        // just taken.
        SynAttributes copy(other);
        release();
        m_block = std::exchange(copy.m_block, nullptr);
    }
    return *this;
}

SynAttributes& SynAttributes::operator=(SynAttributes&& other)
{
    if (this != &other) {
        SynAttributes taken(std::move(other));
        release();
        m_block = std::exchange(taken.m_block, nullptr);
    }
    return *this;
}

SynAttributes::~SynAttributes()
{
    release();
}

size_t SynAttributes::size() const
{
    return m_block ? header()->count : 0;
}

std::optional<std::string_view> SynAttributes::get(std::string_view name) const
{
    const auto offset = find(name);
    if (!offset)
        return std::nullopt;
    return (*Iterator(records() + *offset)).value;
}

std::optional<std::string> SynAttributes::valueForKey(std::string_view name) const
{
    const auto value = get(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void SynAttributes::set(std::string_view name, std::string_view value)
{
    // A name or value read from this store would move under the splice.
    const auto address = [](const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
    // Addresses are compared as integers because ordering pointers into unrelated objects has no
    // specified result.
    const uintptr_t begin = address(m_block);
    const uintptr_t end = m_block ? address(records() + header()->used) : 0;
    const auto inside = [&](std::string_view text) {
        return !text.empty() && address(text.data()) >= begin && address(text.data()) < end;
    };
    // The copies lie outside the block, so the nested call does not come back here.
    if (m_block && (inside(name) || inside(value))) {
        set(std::string(name), std::string(value));
        return;
    }
    const Entry entry{name, value};
    // An existing name keeps its position and the count; a new one goes after the last record.
    if (const auto offset = find(name))
        splice(*offset, recordBytesAt(records() + *offset), &entry, 0);
    else
        splice(m_block ? header()->used : 0, 0, &entry, 1);
}

bool SynAttributes::remove(std::string_view name)
{
    const auto offset = find(name);
    if (!offset)
        return false;
    splice(*offset, recordBytesAt(records() + *offset), nullptr, -1);
    return true;
}

void SynAttributes::setAll(std::span<const Entry> entries, SynObjectArena* arena)
{
    // Here set() makes the later of two equal names win in the first one's place. This route does
    // not use the arena.
    if (m_block || entries.empty() || hasRepeatedName(entries)) {
        for (const Entry& entry : entries)
            set(entry.name, entry.value);
        return;
    }
    size_t used = 0;
    for (const Entry& entry : entries)
        used += recordBytes(entry);
    // Capacity equals the bytes used, so the next change that lengthens the records moves them to
    // a new block.
    const size_t bytes = sizeof(Header) + used;
    m_block = static_cast<std::byte*>(arena ? arena->allocate(bytes, alignof(Header)) : ::operator new(bytes));
    new (m_block) Header{checkedSize(entries.size()), checkedSize(used), checkedSize(used), arena != nullptr};
    std::byte* at = records();
    for (const Entry& entry : entries) {
        writeRecord(at, entry);
        at += recordBytes(entry);
    }
}

SynAttributes::Iterator SynAttributes::begin() const
{
    return m_block ? Iterator(records()) : Iterator();
}

SynAttributes::Iterator SynAttributes::end() const
{
    return m_block ? Iterator(records() + header()->used) : Iterator();
}

bool SynAttributes::operator==(const SynAttributes& other) const
{
    if (size() != other.size())
        return false;
    // Names are unique within a store, so equal sizes and a match for each entry here rule out
    // extras in the other.
    return std::all_of(begin(), end(), [&](const Entry& entry) { return other.get(entry.name) == entry.value; });
}

std::optional<size_t> SynAttributes::find(std::string_view name) const
{
    if (!m_block)
        return std::nullopt;
    const std::byte* start = records();
    const std::byte* end = start + header()->used;
    for (const std::byte* record = start; record != end; record += recordBytesAt(record)) {
        // The size is compared first, so memcmp stays within this record's name.
        if (readSize(record) == name.size() && std::memcmp(record + SizesBytes, name.data(), name.size()) == 0)
            return static_cast<size_t>(record - start);
    }
    return std::nullopt;
}

// Cuts the records at `offset` and closes or widens the gap. With 30 bytes used, replacing an
// 11-byte record at offset 0 by one of 13 gives newUsed 32 and a tail of 19 bytes to shift.
// `inserted` must not point into the block, since its bytes are read only after the move; set()
// sees to that.
void SynAttributes::splice(size_t offset, size_t removed, const Entry* inserted, int countChange)
{
    const auto count = static_cast<size_t>(static_cast<ptrdiff_t>(size()) + countChange);
    // Removing the last attribute drops the block, which keeps a null m_block the sole form of an
    // empty store.
    if (count == 0) {
        release();
        return;
    }
    const size_t used = m_block ? header()->used : 0;
    const size_t added = inserted ? recordBytes(*inserted) : 0;
    const size_t newUsed = used - removed + added;
    const size_t tail = used - offset - removed;
    if (m_block && newUsed <= header()->capacity) {
        // In place: an arena block is only ever given back with its arena.
        std::memmove(records() + offset + added, records() + offset + removed, tail);
    } else {
        // Doubling spares repeated set() calls a new block each time: a capacity of 11 that needs
        // 13 becomes 22.
        const size_t capacity = std::max(newUsed, 2 * static_cast<size_t>(m_block ? header()->capacity : 0));
        auto* block = static_cast<std::byte*>(::operator new(sizeof(Header) + capacity));
        new (block) Header{0, 0, checkedSize(capacity), false};
        if (m_block) {
            std::memcpy(block + sizeof(Header), records(), offset);
            std::memcpy(block + sizeof(Header) + offset + added, records() + offset + removed, tail);
        }
        // The old block is the source of both copies, so it is released only after them.
        release();
        m_block = block;
    }
    if (inserted)
        writeRecord(records() + offset, *inserted);
    header()->count = checkedSize(count);
    header()->used = checkedSize(newUsed);
}

// Requires that this store holds no block, since m_block is overwritten without a release. Only
// the bytes in use are copied, so spare capacity is not carried over.
void SynAttributes::adoptCopyOf(const SynAttributes& other)
{
    if (other.isEmpty())
        return;
    const size_t used = other.header()->used;
    m_block = static_cast<std::byte*>(::operator new(sizeof(Header) + used));
    new (m_block) Header{other.header()->count, checkedSize(used), checkedSize(used), false};
    std::memcpy(records(), other.records(), used);
}

void SynAttributes::release()
{
    if (m_block && !header()->inArena)
        ::operator delete(m_block);
    m_block = nullptr;
}
