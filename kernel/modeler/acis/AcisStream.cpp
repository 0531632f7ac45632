#include "kernel/modeler/acis/AcisStream.h"

#include "kernel/modeler/acis/AcisEntity.h"
#include "kernel/modeler/acis/AcisSubtype.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ACIS {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

/// Token limits of the SAT reader: longer numbers and words are malformed.
constexpr std::size_t kMaxIntegerToken = 29;
constexpr std::size_t kMaxDoubleToken = 59;
constexpr std::size_t kMaxWord = 255;
constexpr std::size_t kMaxIndexToken = 30;

bool isSpace(std::uint8_t byte)
{
    return byte <= 0x20 || byte == 0x7F;
}

std::string formatInteger(std::int64_t value)
{
    return std::to_string(value);
}

std::string formatDouble(double value)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

std::int64_t parseInteger64(std::string_view text)
{
    std::size_t start = text.starts_with('+') ? 1 : 0;
    std::int64_t value = 0;
    if (std::from_chars(text.data() + start, text.data() + text.size(), value).ec == std::errc::result_out_of_range)
        fail(ErrorCode::Malformed);
    return value;
}

int parseInteger(std::string_view text)
{
    // As atoi: the leading digits count, anything after them is ignored, and no digits give 0.
    std::size_t start = text.starts_with('+') ? 1 : 0;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        fail(ErrorCode::Malformed);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        fail(ErrorCode::Malformed);
    return static_cast<int>(value);
}

double parseDouble(std::string_view text)
{
    double value = 0;
    std::size_t start = text.starts_with('+') ? 1 : 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument)
        fail(ErrorCode::Malformed);
    // Out of range gives the infinity or zero that the text stands for.
    return value;
}

/// SAB files no infinities, NaNs or subnormal values: those read as 0.
double sanitized(double value)
{
    const std::uint64_t exponent = (std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FF;
    return exponent == 0 || exponent == 0x7FF ? 0.0 : value;
}

const EnumName* findEnumByName(EnumTable names, std::string_view word)
{
    for (const EnumName& name : names)
        if (equalsNoCase(name.name, word))
            return &name;
    return nullptr;
}

const EnumName* findEnumByValue(EnumTable names, int value)
{
    for (const EnumName& name : names)
        if (name.value == value)
            return &name;
    return nullptr;
}

/// Kept text as SAT can file it and read it back as text of the same record: no "#", which would end the record,
/// and no word that begins with a bracket or "@", or before version 700 holds a "$", which would read as a
/// sub-record, a string or a pointer.
std::string keptAsText(std::string_view text, int version)
{
    std::string filed(text);
    for (std::size_t i = 0; i < filed.size(); ++i) {
        const bool startsWord = i == 0 || isSpace(static_cast<std::uint8_t>(filed[i - 1]));
        const char c = filed[i];
        if (c == '#' || (startsWord && (c == '{' || c == '}' || c == '@')) ||
            (c == '$' && version < Version::kTaggedStrings))
            filed[i] = '_';
    }
    return filed;
}

/// The SAT tokens over a byte range; the SAB reader uses them for its embedded text blocks too.
class TextCursor
{
public:
    TextCursor(std::span<const std::uint8_t> data, std::size_t& position) : m_data(data), m_position(position) {}

    bool atEnd() const { return m_position >= m_data.size(); }
    std::uint8_t peek() const { return atEnd() ? 0 : m_data[m_position]; }
    std::uint8_t take()
    {
        if (atEnd())
            fail(ErrorCode::Malformed);
        return m_data[m_position++];
    }
    void skipSpace()
    {
        while (!atEnd() && isSpace(m_data[m_position]))
            ++m_position;
    }
    /// The bytes up to the next whitespace, which is consumed; at most `limit` of them.
    std::string_view word(std::size_t limit)
    {
        skipSpace();
        const std::size_t start = m_position;
        while (!atEnd() && !isSpace(m_data[m_position]))
            ++m_position;
        const std::size_t length = m_position - start;
        if (length > limit)
            fail(ErrorCode::Malformed);
        if (!atEnd())
            ++m_position;
        return {reinterpret_cast<const char*>(m_data.data()) + start, length};
    }
    int integer()
    {
        const std::string_view token = word(kMaxIntegerToken);
        return parseInteger(token);
    }
    double real()
    {
        const std::string_view token = word(kMaxDoubleToken);
        if (token.empty())
            fail(ErrorCode::Malformed);
        return parseDouble(token);
    }
    std::string string(bool tagged)
    {
        skipSpace();
        if (tagged && peek() == '@')
            ++m_position;
        const int length = integer();
        if (length < 0 || static_cast<std::size_t>(length) > m_data.size() - m_position)
            fail(ErrorCode::Malformed);
        std::string text(reinterpret_cast<const char*>(m_data.data()) + m_position, length);
        m_position += length;
        return text;
    }
    /// The bytes up to whitespace or "#", which stays unread.
    std::string_view rawText()
    {
        const std::size_t start = m_position;
        while (!atEnd() && !isSpace(m_data[m_position]) && m_data[m_position] != '#')
            ++m_position;
        return {reinterpret_cast<const char*>(m_data.data()) + start, m_position - start};
    }
    std::size_t position() const { return m_position; }
    void setPosition(std::size_t position) { m_position = position; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t& m_position;
};

bool readLogicalWord(TextCursor& text, LogicalWords words)
{
    const std::string_view word = text.word(kMaxWord);
    if (equalsNoCase(word, words.trueWord) || word == "1")
        return true;
    if (equalsNoCase(word, words.falseWord) || word == "0")
        return false;
    fail(ErrorCode::Malformed);
}

// ---- SAT reader ----

class TextReader final : public AUXStreamIn
{
public:
    TextReader(File& file, std::span<const std::uint8_t> data)
        : AUXStreamIn(file, data, false, 400), m_text(data, m_position)
    {}

    void readHeader(std::int32_t (&values)[4]) override
    {
        for (std::int32_t& value : values)
            value = m_text.integer();
    }
    std::string readName() override { return std::string(m_text.word(kMaxWord)); }
    int readRecordIndex() override
    {
        m_text.skipSpace();
        if (m_text.peek() != '-')
            return -1;
        const std::size_t start = m_text.position();
        m_text.take();
        std::size_t length = 0;
        while (!m_text.atEnd() && !isSpace(m_text.peek())) {
            if (++length > kMaxIndexToken)
                fail(ErrorCode::Malformed);
            m_text.take();
        }
        const std::string_view token(reinterpret_cast<const char*>(m_data.data()) + start + 1, length);
        int index = 0;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), index);
        if (length == 0)
            fail(ErrorCode::Malformed);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size() || index < 0) {
            // Not an index: a record name that starts with "-" is read again.
            m_text.setPosition(start);
            return -1;
        }
        return index;
    }
    void skipToRecordEnd() override
    {
        while (m_text.take() != '#') {
        }
    }
    bool atEnd() override
    {
        m_text.skipSpace();
        return m_text.atEnd();
    }

    void integer(std::int32_t& value) override { value = m_text.integer(); }
    void real(double& value) override { value = m_text.real(); }
    void string(std::string& value) override { value = m_text.string(version() >= Version::kTaggedStrings); }
    void logical(bool& value, LogicalWords words) override
    {
        if (version() < Version::kLogicalWords) {
            value = m_text.integer() != 0;
            return;
        }
        value = readLogicalWord(m_text, words);
    }
    void enumeration(int& value, EnumTable names) override
    {
        if (version() < Version::kEnumsByName) {
            value = m_text.integer();
            return;
        }
        const EnumName* name = findEnumByName(names, m_text.word(kMaxWord));
        if (!name)
            fail(ErrorCode::Malformed);
        value = name->value;
    }
    void pointer(AUXPointer& value) override
    {
        m_text.skipSpace();
        if (m_text.take() != '$')
            fail(ErrorCode::Malformed);
        value.setFiledIndex(m_text.integer());
    }
    void position(PvGePoint3d& value) override
    {
        value.x = m_text.real();
        value.y = m_text.real();
        value.z = m_text.real();
    }
    void vector(PvGeVector3d& value) override
    {
        value.x = m_text.real();
        value.y = m_text.real();
        value.z = m_text.real();
    }
    void keyword(std::string& value) override { value = readName(); }
    void subRecordBegin() override
    {
        while (m_text.take() != '{') {
        }
    }
    void subRecordEnd() override
    {
        m_text.skipSpace();
        if (m_text.take() != '}')
            fail(ErrorCode::Malformed);
    }
    void unknownTokens(TokenList& tokens) override
    {
        for (m_text.skipSpace(); !m_text.atEnd(); m_text.skipSpace()) {
            const std::uint8_t next = m_text.peek();
            if (next == '#' || next == '}')
                return;
            tokens.push_back(readToken(next));
            if (tokens.back().kind == Tag::Text && tokens.back().text.empty())
                tokens.pop_back();
        }
    }

private:
    Token readToken(std::uint8_t next)
    {
        Token token;
        if (next == '{') {
            token.kind = Tag::Subtype;
            token.subtype = readSubtype(*this);
        } else if (next == '$') {
            const std::size_t start = m_text.position();
            try {
                pointer(token.pointer);
                token.kind = Tag::Pointer;
                token.text = formatInteger(token.pointer.filedIndex());
                return token;
            } catch (const ABException&) {
                m_text.setPosition(start);
            }
            return rawToken();
        } else if (next == '@') {
            token.text = m_text.string(true);
            token.kind = stringTagFor(token.text.size());
        } else {
            return rawToken();
        }
        return token;
    }
    Token rawToken()
    {
        Token token{Tag::Text, std::string(m_text.rawText()), {}, nullptr};
        if (version() < Version::kTaggedStrings)
            std::replace(token.text.begin(), token.text.end(), '$', '_');
        return token;
    }
    static Tag stringTagFor(std::size_t length)
    {
        return length < 256 ? Tag::ShortString : length < 65536 ? Tag::String : Tag::LongString;
    }

    TextCursor m_text;
};

// ---- SAB reader ----

class BinaryReader final : public AUXStreamIn
{
public:
    BinaryReader(File& file, std::span<const std::uint8_t> data) : AUXStreamIn(file, data, true, 0) {}

    void readHeader(std::int32_t (&values)[4]) override
    {
        for (std::int32_t& value : values)
            value = raw<std::int32_t>();
    }
    std::string readName() override
    {
        std::string name;
        Tag tag = nextTag();
        while (tag != Tag::LastNamePart && tag != Tag::NamePart)
            tag = nextTag();
        for (;;) {
            const std::uint8_t length = raw<std::uint8_t>();
            name.append(bytes(length));
            if (tag == Tag::LastNamePart)
                return name;
            name += '-';
            tag = nextTag();
            if (tag != Tag::LastNamePart && tag != Tag::NamePart)
                fail(ErrorCode::Malformed);
        }
    }
    void skipToRecordEnd() override
    {
        m_textEnd = 0;
        while (nextTag() != Tag::RecordEnd) {
        }
    }
    bool atEnd() override { return m_position >= m_data.size(); }

    void integer(std::int32_t& value) override
    {
        if (inText()) {
            value = textRead([](TextCursor& text) { return text.integer(); });
            return;
        }
        const Tag tag = nextTag();
        if (tag == Tag::Text) {
            enterText();
            value = textRead([](TextCursor& text) { return text.integer(); });
        } else if (tag == Tag::Integer) {
            value = raw<std::int32_t>();
        } else {
            fail(ErrorCode::Malformed);
        }
    }
    void real(double& value) override
    {
        if (inText()) {
            value = textRead([](TextCursor& text) { return text.real(); });
            return;
        }
        if (nextTag() != Tag::Double)
            fail(ErrorCode::Malformed);
        value = sanitized(raw<double>());
    }
    void string(std::string& value) override
    {
        if (inText()) {
            value = textRead([](TextCursor& text) { return text.string(true); });
            return;
        }
        const Tag tag = nextTag();
        if (tag == Tag::Text) {
            enterText();
            value = textRead([](TextCursor& text) { return text.string(true); });
            return;
        }
        value = stringAfter(tag);
    }
    void logical(bool& value, LogicalWords words) override
    {
        if (inText()) {
            value = textRead([words](TextCursor& text) { return readLogicalWord(text, words); });
            return;
        }
        switch (nextTag()) {
        case Tag::True: value = true; break;
        case Tag::False: value = false; break;
        case Tag::Integer: value = raw<std::int32_t>() != 0; break;
        default: fail(ErrorCode::Malformed);
        }
    }
    void enumeration(int& value, EnumTable names) override
    {
        if (inText() || nextTag() != Tag::Enumeration)
            fail(ErrorCode::Malformed);
        value = raw<std::int32_t>();
        if (!findEnumByValue(names, value))
            fail(ErrorCode::Malformed);
    }
    void pointer(AUXPointer& value) override
    {
        if (inText() || nextTag() != Tag::Pointer)
            fail(ErrorCode::Malformed);
        value.setFiledIndex(raw<std::int32_t>());
    }
    void position(PvGePoint3d& value) override { triple(value.x, value.y, value.z); }
    void vector(PvGeVector3d& value) override { triple(value.x, value.y, value.z); }
    void keyword(std::string& value) override
    {
        m_textEnd = 0;
        value = readName();
    }
    void subRecordBegin() override
    {
        if (inText() || nextTag() != Tag::SubRecordBegin)
            fail(ErrorCode::Malformed);
    }
    void subRecordEnd() override
    {
        m_textEnd = 0;
        if (nextTag() != Tag::SubRecordEnd)
            fail(ErrorCode::Malformed);
    }
    void unknownTokens(TokenList& tokens) override
    {
        m_textEnd = 0;
        while (!atEnd()) {
            const Tag tag = static_cast<Tag>(m_data[m_position]);
            if (tag == Tag::RecordEnd || tag == Tag::SubRecordEnd)
                return;
            tokens.push_back(readToken(tag));
        }
    }

private:
    Token readToken(Tag tag)
    {
        Token token{tag, {}, {}, nullptr};
        switch (tag) {
        case Tag::Integer: {
            std::int32_t value = 0;
            integer(value);
            token.text = formatInteger(value);
            break;
        }
        case Tag::Double: {
            double value = 0;
            real(value);
            token.text = formatDouble(value);
            break;
        }
        case Tag::ShortString:
        case Tag::String:
        case Tag::LongString: string(token.text); break;
        case Tag::True:
        case Tag::False: ++m_position; break;
        case Tag::Pointer:
            pointer(token.pointer);
            token.text = formatInteger(token.pointer.filedIndex());
            break;
        case Tag::Text: {
            ++m_position;
            const std::int32_t length = raw<std::int32_t>();
            requireBytes(length);
            token.text = bytes(length);
            // The writer ends each run with a blank of its own.
            while (!token.text.empty() && isSpace(static_cast<std::uint8_t>(token.text.back())))
                token.text.pop_back();
            break;
        }
        case Tag::Enumeration: {
            ++m_position;
            token.text = formatInteger(raw<std::int32_t>());
            break;
        }
        case Tag::Int64: {
            ++m_position;
            token.text = formatInteger(raw<std::int64_t>());
            break;
        }
        case Tag::Position:
        case Tag::Vector: {
            PvGePoint3d point;
            position(point);
            token.text = formatDouble(point.x) + ' ' + formatDouble(point.y) + ' ' + formatDouble(point.z);
            break;
        }
        case Tag::LastNamePart:
        case Tag::NamePart: token.text = readName(); break;
        case Tag::SubRecordBegin:
            token.kind = Tag::Subtype;
            token.subtype = readSubtype(*this);
            break;
        default: fail(ErrorCode::Malformed);
        }
        return token;
    }

    template <class Number>
    Number raw()
    {
        requireBytes(1, sizeof(Number));
        std::array<std::uint8_t, sizeof(Number)> buffer;
        std::memcpy(buffer.data(), m_data.data() + m_position, sizeof(Number));
        m_position += sizeof(Number);
        return std::bit_cast<Number>(buffer);
    }
    std::string bytes(std::size_t count)
    {
        requireBytes(static_cast<std::int64_t>(count));
        std::string text(reinterpret_cast<const char*>(m_data.data()) + m_position, count);
        m_position += count;
        return text;
    }
    Tag nextTag() { return static_cast<Tag>(raw<std::uint8_t>()); }
    std::string stringAfter(Tag tag)
    {
        std::int64_t length = 0;
        switch (tag) {
        case Tag::ShortString: length = raw<std::uint8_t>(); break;
        case Tag::String: length = raw<std::uint16_t>(); break;
        case Tag::LongString: length = raw<std::int32_t>(); break;
        default: fail(ErrorCode::Malformed);
        }
        requireBytes(length);
        return bytes(static_cast<std::size_t>(length));
    }
    void triple(double& x, double& y, double& z)
    {
        if (inText()) {
            x = textRead([](TextCursor& text) { return text.real(); });
            y = textRead([](TextCursor& text) { return text.real(); });
            z = textRead([](TextCursor& text) { return text.real(); });
            return;
        }
        const Tag tag = nextTag();
        if (tag == Tag::Position || tag == Tag::Vector) {
            x = sanitized(raw<double>());
            y = sanitized(raw<double>());
            z = sanitized(raw<double>());
        } else if (tag == Tag::Double) {
            x = sanitized(raw<double>());
            real(y);
            real(z);
        } else if (tag == Tag::Text) {
            enterText();
            triple(x, y, z);
        } else {
            fail(ErrorCode::Malformed);
        }
    }

    // An embedded text block: values are read as SAT text until its bytes are used up.
    bool inText() const { return m_textEnd != 0; }
    void enterText()
    {
        const std::int32_t length = raw<std::int32_t>();
        requireBytes(length);
        m_textEnd = m_position + length;
        if (length == 0)
            m_textEnd = 0;
    }
    template <class Read>
    std::invoke_result_t<Read, TextCursor&> textRead(Read read)
    {
        // The text of one block only: a value may not run past its end.
        TextCursor text(m_data.first(m_textEnd), m_position);
        auto value = read(text);
        leaveTextAtItsEnd();
        return value;
    }
    void leaveTextAtItsEnd()
    {
        if (m_position >= m_textEnd)
            m_textEnd = 0;
    }

    std::size_t m_textEnd = 0;
};

// ---- SAT writer ----

class TextWriter final : public AUXStreamOut
{
public:
    TextWriter(File& file, int version, double tolerance) : AUXStreamOut(file, version, tolerance) {}

    void writeHeader(int version, int recordCount, int bodyCount) override
    {
        for (int value : {version, recordCount, bodyCount, headerFlagsFor(version)})
            put(formatInteger(value) + ' ');
    }
    void writeName(std::string_view name) override
    {
        put(name);
        put(" ");
    }
    void writeRecordIndex(int index) override { put('-' + formatInteger(index) + ' '); }
    void writeRecordEnd() override { put("#\r\n"); }

    void integer(std::int32_t& value) override { put(formatInteger(value) + ' '); }
    void real(double& value) override
    {
        const double v = value;
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) * m_tolerance < 1.0 &&
            std::fabs(v) <= std::numeric_limits<std::int32_t>::max())
            put(formatInteger(static_cast<std::int64_t>(v)) + ' ');
        else
            put(formatDouble(v) + ' ');
    }
    void string(std::string& value) override
    {
        if (version() >= Version::kTaggedStrings)
            put("@");
        put(formatInteger(static_cast<std::int64_t>(value.size())) + ' ');
        put(value);
        put(" ");
    }
    void logical(bool& value, LogicalWords words) override
    {
        if (version() < Version::kLogicalWords) {
            put(value ? "1 " : "0 ");
            return;
        }
        put(value ? words.trueWord : words.falseWord);
        put(" ");
    }
    void enumeration(int& value, EnumTable names) override
    {
        const EnumName* name = findEnumByValue(names, value);
        if (version() < Version::kEnumsByName || !name) {
            if (!name && version() >= Version::kEnumsByName)
                fail(ErrorCode::Malformed);
            integer(value);
            return;
        }
        put(name->name);
        put(" ");
    }
    void pointer(AUXPointer& value) override { put('$' + formatInteger(indexForWrite(value)) + ' '); }
    void position(PvGePoint3d& value) override
    {
        real(value.x);
        real(value.y);
        real(value.z);
    }
    void vector(PvGeVector3d& value) override
    {
        real(value.x);
        real(value.y);
        real(value.z);
    }
    void keyword(std::string& value) override { writeName(value); }
    void subRecordBegin() override
    {
        put("{ ");
        ++m_depth;
    }
    void subRecordEnd() override
    {
        put("} ");
        --m_depth;
    }
    void newLine() override
    {
        put("\r\n");
        m_bytes.insert(m_bytes.end(), std::max(m_depth, 0), '\t');
    }
    void put(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }

private:
    void logicalToken(bool value) override { put(value ? "1 " : "0 "); }
    void textToken(Tag, std::string_view text) override
    {
        put(keptAsText(text, version()));
        put(" ");
    }

    int m_depth = 0;
};

// ---- SAB writer ----

class BinaryWriter final : public AUXStreamOut
{
public:
    BinaryWriter(File& file, int version, double tolerance) : AUXStreamOut(file, version, tolerance, true) {}

    void writeHeader(int version, int recordCount, int bodyCount) override
    {
        for (int value : {version, recordCount, bodyCount, headerFlagsFor(version)})
            raw<std::int32_t>(value);
    }
    void writeName(std::string_view name) override
    {
        endText();
        for (std::size_t start = 0;;) {
            const std::size_t dash = name.find('-', start);
            const std::string_view part = name.substr(start, dash == std::string_view::npos ? dash : dash - start);
            if (part.size() > kMaxWord)
                fail(ErrorCode::Malformed);
            tag(dash == std::string_view::npos ? Tag::LastNamePart : Tag::NamePart);
            raw<std::uint8_t>(static_cast<std::uint8_t>(part.size()));
            put(part);
            if (dash == std::string_view::npos)
                return;
            start = dash + 1;
        }
    }
    void writeRecordEnd() override
    {
        endText();
        tag(Tag::RecordEnd);
    }

    void integer(std::int32_t& value) override
    {
        endText();
        tag(Tag::Integer);
        raw<std::int32_t>(value);
    }
    void real(double& value) override
    {
        endText();
        tag(Tag::Double);
        raw<double>(value);
    }
    void string(std::string& value) override
    {
        endText();
        if (value.size() < 256) {
            tag(Tag::ShortString);
            raw<std::uint8_t>(static_cast<std::uint8_t>(value.size()));
        } else if (value.size() < 65536) {
            tag(Tag::String);
            raw<std::uint16_t>(static_cast<std::uint16_t>(value.size()));
        } else {
            tag(Tag::LongString);
            raw<std::int32_t>(static_cast<std::int32_t>(value.size()));
        }
        put(value);
    }
    void logical(bool& value, LogicalWords) override
    {
        endText();
        tag(value ? Tag::True : Tag::False);
    }
    void enumeration(int& value, EnumTable) override
    {
        endText();
        tag(Tag::Enumeration);
        raw<std::int32_t>(value);
    }
    void pointer(AUXPointer& value) override
    {
        endText();
        tag(Tag::Pointer);
        raw<std::int32_t>(indexForWrite(value));
    }
    void position(PvGePoint3d& value) override { triple(Tag::Position, value.x, value.y, value.z); }
    void vector(PvGeVector3d& value) override { triple(Tag::Vector, value.x, value.y, value.z); }
    void keyword(std::string& value) override { writeName(value); }
    void subRecordBegin() override
    {
        endText();
        tag(Tag::SubRecordBegin);
    }
    void subRecordEnd() override
    {
        endText();
        tag(Tag::SubRecordEnd);
    }
    void logicalToken(bool value) override
    {
        endText();
        tag(value ? Tag::True : Tag::False);
    }
    void textToken(Tag kind, std::string_view text) override
    {
        if (kind == Tag::Text) {
            appendText(text);
        } else if (kind == Tag::Enumeration) {
            endText();
            tag(Tag::Enumeration);
            raw<std::int32_t>(parseInteger(text));
        } else if (kind == Tag::Int64) {
            endText();
            tag(Tag::Int64);
            raw<std::int64_t>(parseInteger64(text));
        } else {
            writeName(text);
        }
    }
    void endTokens() override { endText(); }

private:
    void triple(Tag kind, double x, double y, double z)
    {
        endText();
        tag(kind);
        raw<double>(x);
        raw<double>(y);
        raw<double>(z);
    }
    // Raw text runs share one tag-18 block, as the SAT text it holds: "token token ".
    void appendText(std::string_view text)
    {
        m_text.append(text);
        m_text += ' ';
    }
    void endText()
    {
        if (m_text.empty())
            return;
        tag(Tag::Text);
        raw<std::int32_t>(static_cast<std::int32_t>(m_text.size()));
        put(m_text);
        m_text.clear();
    }
    void tag(Tag value) { m_bytes.push_back(static_cast<std::uint8_t>(value)); }
    template <class Number>
    void raw(Number value)
    {
        const auto buffer = std::bit_cast<std::array<std::uint8_t, sizeof(Number)>>(value);
        m_bytes.insert(m_bytes.end(), buffer.begin(), buffer.end());
    }
    void put(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }

    std::string m_text;
};

} // namespace

void AUXStream::interval(PvGeInterval& value)
{
    double lower = value.lowerBound();
    double upper = value.upperBound();
    if (version() < Version::kIntervalFlags) {
        real(lower);
        real(upper);
        value = PvGeInterval(lower, upper, value.tolerance());
        return;
    }
    bool finiteBelow = value.isBoundedBelow();
    logical(finiteBelow, kFiniteWords);
    if (finiteBelow)
        real(lower);
    bool finiteAbove = value.isBoundedAbove();
    logical(finiteAbove, kFiniteWords);
    if (finiteAbove)
        real(upper);
    if (isReading()) {
        PvGeInterval read(value.tolerance());
        if (finiteBelow)
            read.setLower(lower);
        if (finiteAbove)
            read.setUpper(upper);
        value = read;
    }
}

void AUXStreamOut::unknownTokens(TokenList& tokens)
{
    for (Token& token : tokens) {
        switch (token.kind) {
        case Tag::Integer: {
            std::int32_t value = parseInteger(token.text);
            integer(value);
            break;
        }
        case Tag::Double: {
            double value = parseDouble(token.text);
            real(value);
            break;
        }
        case Tag::ShortString:
        case Tag::String:
        case Tag::LongString: {
            // Before version 700 SAT files a string without its "@": it reads back as text.
            std::string text =
                !isBinary() && version() < Version::kTaggedStrings ? keptAsText(token.text, version()) : token.text;
            string(text);
            break;
        }
        case Tag::True:
        case Tag::False: logicalToken(token.kind == Tag::True); break;
        case Tag::Pointer: pointer(token.pointer); break;
        case Tag::Text:
        case Tag::LastNamePart:
        case Tag::NamePart:
        case Tag::Enumeration:
        case Tag::Int64: textToken(token.kind, token.text); break;
        case Tag::Position:
        case Tag::Vector: {
            std::size_t position = 0;
            TextCursor text({reinterpret_cast<const std::uint8_t*>(token.text.data()), token.text.size()}, position);
            PvGeVector3d value;
            value.x = text.real();
            value.y = text.real();
            value.z = text.real();
            if (token.kind == Tag::Vector) {
                vector(value);
            } else {
                PvGePoint3d point = PvGePoint3d() + value;
                this->position(point);
            }
            break;
        }
        case Tag::Subtype: writeSubtype(token.subtype, *this); break;
        default: fail(ErrorCode::Malformed);
        }
    }
    endTokens();
}

void AUXStreamIn::requireBytes(std::int64_t count, std::size_t itemSize) const
{
    if (count < 0 || static_cast<std::uint64_t>(count) > bytesLeft() / itemSize)
        fail(ErrorCode::Malformed);
}

int headerFlagsFor(int version)
{
    if (version < Version::kLongSubtypeNames)
        return 0;
    switch (version) {
    case 21500: return 24;
    case 21600: return 8;
    case 21700: return 4;
    case 21800: return 12;
    default: return 26;
    }
}

std::unique_ptr<AUXStreamIn> makeTextReader(File& file, std::span<const std::uint8_t> data)
{
    return std::make_unique<TextReader>(file, data);
}

std::unique_ptr<AUXStreamIn> makeBinaryReader(File& file, std::span<const std::uint8_t> data)
{
    return std::make_unique<BinaryReader>(file, data);
}

std::unique_ptr<AUXStreamOut> makeTextWriter(File& file, int version, double tolerance)
{
    return std::make_unique<TextWriter>(file, version, tolerance);
}

std::unique_ptr<AUXStreamOut> makeBinaryWriter(File& file, int version, double tolerance)
{
    return std::make_unique<BinaryWriter>(file, version, tolerance);
}

} // namespace ACIS
