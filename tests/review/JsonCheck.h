/*
 * Parses JSON text into a tree of values and walks such a tree against a schema that was parsed
 * the same way. The reader descends recursively over one shared offset, which each helper moves
 * past what it accepted, and it throws at the first error. The checker descends through schema and
 * value together and gathers messages in a shared list, so one call can report several mismatches.
 * Reader and checker both keep references to their input, which must outlive them.
 */
#pragma once

// A small JSON reader and a checker of the parts of JSON Schema that the
// report and diff schemas use (type, required, properties, items, enum,
// const, local $ref), enough to hold the tool's json to its documented shape.

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qs::test {

// `type` says which of the other fields count; the reader leaves the rest at their defaults.
// Members stay in the order of the text.
struct Json {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    // True when the number was written without a point or exponent: 3 is integral, 3.0 and 3e0 are
    // not.
    bool integral = false;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Gives the first match if a name occurs twice, and nullptr for anything but an object, since
    // only objects have members. The pointer is valid only while `members` is left unchanged.
    const Json* find(const std::string& key) const
    {
        for (const auto& [name, value] : members) {
            if (name == key)
                return &value;
        }
        return nullptr;
    }
    // Throws with the name instead of returning a default, so a test that asks for a missing
    // member fails clearly.
    const Json& operator[](const std::string& key) const
    {
        const Json* value = find(key);
        if (!value)
            throw std::runtime_error("no member " + key);
        return *value;
    }
    // `integral` is left out, so 1 equals 1.0. Members are compared in order: two objects with the
    // same members in another order differ.
    bool operator==(const Json& other) const
    {
        return type == other.type && boolean == other.boolean && number == other.number && text == other.text
            && items == other.items && members == other.members;
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text)
        : m_text(text)
    {
    }

    // Throws std::runtime_error with the offset on anything that is not JSON.
    Json document()
    {
        Json value = read();
        skipBlanks();
        if (m_at != m_text.size())
            fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(m_at));
    }
    void skipBlanks()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    // Blanks are skipped even when the character does not match, so callers need not skip them
    // again.
    bool take(char c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c))
            fail(std::string("expected '") + c + "'");
    }
    // Leaves the offset alone when the word does not match. Only the start is compared: "nullx" is
    // taken as null, and the x is rejected by whatever is expected next.
    bool word(const char* w)
    {
        const std::string s(w);
        if (m_text.compare(m_at, s.size(), s) != 0)
            return false;
        m_at += s.size();
        return true;
    }

    // The first character that is not blank decides the kind of value; nested values come from
    // calling this method again.
    Json read()
    {
        skipBlanks();
        if (m_at >= m_text.size())
            fail("unexpected end");
        Json value;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            value.type = Json::Type::Object;
            // The empty object is handled first because the loop needs at least one member. A
            // comma before the closing brace therefore fails, as string() then finds no quote.
            if (take('}'))
                return value;
            do {
                skipBlanks();
                std::string key = string();
                expect(':');
                value.members.emplace_back(std::move(key), read());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++m_at;
            value.type = Json::Type::Array;
            if (take(']'))
                return value;
            // After a comma another value must follow: in "[1,]" read() meets the bracket and
            // fails with an unexpected character.
            do
                value.items.push_back(read());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.type = Json::Type::String;
            value.text = string();
        } else if (word("true") || word("false")) {
            value.type = Json::Type::Boolean;
            // The offset is now just past the word, so the two characters before it tell the cases
            // apart: "true" ends in "ue", "false" in "se".
            value.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
        } else if (word("null")) {
            value.type = Json::Type::Null;
        } else {
            const std::size_t start = m_at;
            // Takes the longest run of characters a number can hold: "-12.5e3," stops at the comma
            // and gives -12500, not integral.
            while (m_at < m_text.size() && std::string("+-0123456789.eE").find(m_text[m_at]) != std::string::npos)
                ++m_at;
            if (start == m_at)
                fail("unexpected character");
            const std::string digits = m_text.substr(start, m_at - start);
            value.type = Json::Type::Number;
            value.number = std::strtod(digits.c_str(), nullptr);
            value.integral = digits.find_first_of(".eE") == std::string::npos;
        }
        return value;
    }

    std::string string()
    {
        // Object keys arrive here unchecked, so the opening quote is tested here and not by the
        // caller.
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            fail("expected a string");
        ++m_at;
        std::string out;
        while (true) {
            if (m_at >= m_text.size())
                fail("unterminated string");
            const char c = m_text[m_at++];
            if (c == '"')
                return out;
            // The cast matters where char is signed: the bytes of UTF-8 text would otherwise be
            // negative and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Four hex digits give the code, which is written as one to three bytes of UTF-8.
                // 00D7 becomes C3 97, since D7 >> 6 is 3 and D7 & 3F is 17; 2013 becomes E2 80 93.
                const unsigned code = static_cast<unsigned>(std::stoul(m_text.substr(m_at, 4), nullptr, 16));
                m_at += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    // Only a reference, so the text must live as long as the reader.
    const std::string& m_text;
    std::size_t m_at = 0;
};

// The reader lives only for this expression, so a temporary string may be passed; the returned
// tree owns all its data.
inline Json parseJson(const std::string& text)
{
    return JsonReader(text).document();
}

// The places where `value` breaks `schema`, as "path: what"; empty when it fits.
class SchemaCheck {
public:
    // The root is kept by reference and serves twice: as the schema of the whole document and as
    // the place where each $ref is looked up.
    explicit SchemaCheck(const Json& root)
        : m_root(root)
    {
    }

    std::vector<std::string> check(const Json& value)
    {
        // Clearing first lets one checker serve several documents.
        m_errors.clear();
        visit(m_root, value, "$");
        return m_errors;
    }

private:
    static bool hasType(const Json& value, const std::string& type)
    {
        switch (value.type) {
        case Json::Type::Null:
            return type == "null";
        case Json::Type::Boolean:
            return type == "boolean";
        case Json::Type::Number:
            // 3 fits both "number" and "integer", while 3.0 fits only "number".
            return type == "number" || (type == "integer" && value.integral);
        case Json::Type::String:
            return type == "string";
        case Json::Type::Array:
            return type == "array";
        case Json::Type::Object:
            return type == "object";
        }
        return false;
    }

    void visit(const Json& schema, const Json& value, const std::string& path)
    {
        if (const Json* ref = schema.find("$ref")) {
            const std::string prefix = "#/$defs/";
            // The name is what follows the prefix: "#/$defs/slave" leads to the definition
            // "slave". A missing definition throws through operator[]. Keywords beside the $ref
            // are not looked at.
            visit(m_root["$defs"][ref->text.substr(prefix.size())], value, path);
            return;
        }
        if (const Json* type = schema.find("type")) {
            bool fits = false;
            if (type->type == Json::Type::String)
                fits = hasType(value, type->text);
            // `type` may be one name or an array of names. A single string has no items, so this
            // loop then does nothing.
            for (const Json& one : type->items)
                fits = fits || hasType(value, one.text);
            if (!fits) {
                m_errors.push_back(path + ": wrong type");
                // Stops here so that a value of the wrong type gives one message and no further
                // ones about its members.
                return;
            }
        }
        if (const Json* constant = schema.find("const"); constant && !(*constant == value))
            m_errors.push_back(path + ": not the constant value");
        if (const Json* choices = schema.find("enum")) {
            bool found = false;
            for (const Json& choice : choices->items)
                found = found || choice == value;
            if (!found)
                m_errors.push_back(path + ": not one of the enumerated values");
        }
        if (const Json* required = schema.find("required")) {
            for (const Json& name : required->items) {
                if (!value.find(name.text))
                    m_errors.push_back(path + ": lacks " + name.text);
            }
        }
        if (const Json* properties = schema.find("properties")) {
            for (const auto& [name, member] : value.members) {
                if (const Json* sub = properties->find(name))
                    visit(*sub, member, path + "." + name);
                else
                    m_errors.push_back(path + ": undocumented member " + name);
            }
        }
        if (const Json* items = schema.find("items")) {
            for (std::size_t i = 0; i < value.items.size(); ++i)
                visit(*items, value.items[i], path + "[" + std::to_string(i) + "]");
        }
    }

    const Json& m_root;
    std::vector<std::string> m_errors;
};

} // namespace qs::test
