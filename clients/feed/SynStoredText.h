#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class SynObjectArena;

// A feed object's content text: none, or its bytes in one block. A parsed
// object's text sits in its parse's arena, which lives as long as the
// object (see SynObjectArena.h); as with SynAttributes, such a block never
// leaves its store: a copy or a move takes a heap block (a moved store is
// left with none). An empty text takes no block.
class SynStoredText {
public:
    SynStoredText() = default;
    SynStoredText(const SynStoredText& other);
    SynStoredText(SynStoredText&& other);
    SynStoredText& operator=(const SynStoredText& other);
    SynStoredText& operator=(SynStoredText&& other);
    ~SynStoredText();

    // A view into the store, valid until it next changes; nullopt for none.
    std::optional<std::string_view> view() const;
    std::optional<std::string> value() const;
    // Requires: `arena`, when given, is the one the object holding this
    // store was made in.
    void set(std::optional<std::string_view> text, SynObjectArena* arena = nullptr);

    bool operator==(const SynStoredText& other) const { return view() == other.view(); }

private:
    struct Header {
        uint32_t size;
        // Given back with the store; else the arena's (or the empty text).
        bool owned;
    };

    // The block every empty text shares.
    static const Header Empty;

    void release();

    const std::byte* m_block = nullptr;
};
