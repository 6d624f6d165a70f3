/*
 * Recursive descent over the text with one shared position: each rule consumes what it matches and
 * reports success, and nothing is built or decoded. Entry is a single static call, which starts at
 * depth 0 and then asks that the position stand at the end. A failed rule may leave the position
 * anywhere, so callers give up at the first false.
 */
#pragma once

// Whether a text is one JSON value (RFC 8259) with nothing but white space
// around it: what a reader of the tool's --json output can rely on.
#include <cstddef>
#include <string_view>

namespace qs::fuzz {

class JsonCheck {
public:
    static bool isJson(std::string_view text)
    {
        JsonCheck check(text);
        return check.value(0) && (check.space(), check.m_at == text.size());
    }

private:
    explicit JsonCheck(std::string_view text)
        : m_text(text)
    {
    }

    // Deeper than any output of ours; keeps a hostile text off the stack.
    static constexpr int kMaxDepth = 64;

    bool more() const { return m_at < m_text.size(); }
    // Gives NUL at the end of the text, so that the rules can look ahead without a bounds check of
    // their own.
    char peek() const { return more() ? m_text[m_at] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void space()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }
    // A mismatch leaves the position alone, which lets value() try the three literals in turn.
    bool word(std::string_view w)
    {
        if (m_text.substr(m_at, w.size()) != w)
            return false;
        m_at += w.size();
        return true;
    }
    bool digits()
    {
        const std::size_t start = m_at;
        while (peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }
    bool number()
    {
        take('-');
        // A leading zero stands alone: of "01" only the "0" is taken, and the "1" left over makes
        // the caller fail.
        if (!take('0') && !digits())
            return false;
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            return digits();
        }
        return true;
    }
    bool string()
    {
        if (!take('"'))
            return false;
        while (more()) {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and taken
            // for control characters below.
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            const char escaped = peek();
            // After a backslash at the very end this steps past the text; the false that follows
            // keeps the position from being used again.
            ++m_at;
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at) {
                    const char h = peek();
                    if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F')))
                        return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos || escaped == '\0') {
                return false;
            }
        }
        return false;
    }
    bool value(int depth)
    {
        space();
        // The outermost value has depth 0, so 65 nested empty arrays pass and a 66th is refused.
        if (depth > kMaxDepth)
            return false;
        if (take('{')) {
            space();
            if (take('}'))
                return true;
            do {
                space();
                if (!string())
                    return false;
                space();
                if (!take(':') || !value(depth + 1))
                    return false;
                space();
            } while (take(','));
            return take('}');
        }
        if (take('[')) {
            space();
            if (take(']'))
                return true;
            // A comma demands another value, so "[1,]" fails at the bracket.
            do {
                if (!value(depth + 1))
                    return false;
                space();
            } while (take(','));
            return take(']');
        }
        if (peek() == '"')
            return string();
        if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
            return number();
        return word("true") || word("false") || word("null");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace qs::fuzz
