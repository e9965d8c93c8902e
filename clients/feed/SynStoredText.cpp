/*
 * Keeps an optional text behind one pointer to a Header followed by the bytes. Null means no text,
 * the shared Empty means an empty one, and otherwise the header's owned flag tells release whether
 * to free the block.
 */
#include "clients/feed/SynStoredText.h"

#include "clients/feed/SynObjectArena.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

const SynStoredText::Header SynStoredText::Empty{0, false};

SynStoredText::SynStoredText(const SynStoredText& other)
{
    set(other.view());
}

SynStoredText::SynStoredText(SynStoredText&& other)
{
    // Only an owned block can change hands by pointer. Empty is not owned either, but set just
    // points at it again without allocating.
    if (other.m_block && reinterpret_cast<const Header*>(other.m_block)->owned)
        m_block = other.m_block;
    else
        set(other.view());
    // An arena block is only ever given back with its arena.
    other.m_block = nullptr;
}

SynStoredText& SynStoredText::operator=(const SynStoredText& other)
{
    if (this != &other)
        set(other.view());
    return *this;
}

SynStoredText& SynStoredText::operator=(SynStoredText&& other)
{
    if (this != &other) {
        // Taking the text may allocate and throw, so it comes before the old block is released.
        // The exchange leaves taken null, which keeps its destructor from freeing the block now
        // held here.
        SynStoredText taken(std::move(other));
        release();
        m_block = std::exchange(taken.m_block, nullptr);
    }
    return *this;
}

SynStoredText::~SynStoredText()
{
    release();
}

std::optional<std::string_view> SynStoredText::view() const
{
    if (!m_block)
        return std::nullopt;
    const auto* header = reinterpret_cast<const Header*>(m_block);
    // No terminator is stored, so the view's data is not a C string.
    return std::string_view(reinterpret_cast<const char*>(m_block + sizeof(Header)), header->size);
}

std::optional<std::string> SynStoredText::value() const
{
    const auto text = view();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

void SynStoredText::set(std::optional<std::string_view> text, SynObjectArena* arena)
{
    if (!text) {
        release();
        return;
    }
    if (text->empty()) {
        release();
        m_block = reinterpret_cast<const std::byte*>(&Empty);
        return;
    }
    // The header holds the size in 32 bits. Throwing here leaves the old text in place.
    if (text->size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("feed text too long");
    const size_t bytes = sizeof(Header) + text->size();
    auto* block = static_cast<std::byte*>(arena ? arena->allocate(bytes, alignof(Header)) : ::operator new(bytes));
    new (block) Header{static_cast<uint32_t>(text->size()), arena == nullptr};
    // Copied before the old block goes: the text may be a view of it.
    std::memcpy(block + sizeof(Header), text->data(), text->size());
    release();
    m_block = block;
}

void SynStoredText::release()
{
    // Empty and arena blocks are not owned, so for them only the pointer is dropped.
    if (m_block && reinterpret_cast<const Header*>(m_block)->owned)
        ::operator delete(const_cast<std::byte*>(m_block));
    m_block = nullptr;
}
