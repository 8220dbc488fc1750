#include "util/encoding.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

/// Where a conversion stopped.
enum class Stop {
    End,     ///< all of the input is converted
    Invalid, ///< the input goes on with a sequence the converter has no character for, or one cut short
    Failed,  ///< no converter, or a conversion that replaced something
};

/// One iconv descriptor. Opening one is costly and a descriptor is not thread-safe, so each thread keeps its own.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Open())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// Converts input from its front and appends the result to output (bytes or wide characters) until the input
    /// ends or comes to a sequence the converter cannot take; input keeps what was not converted.
    template <typename String> Stop Append(std::string_view& input, String& output) {
        using Unit = typename String::value_type;
        if (!Open())
            return Stop::Failed;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // No character of these encodings needs more output units than input bytes; the loop grows it anyway.
        std::size_t done = output.size() * sizeof(Unit);
        output.resize(output.size() + input.size() + 4);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        Stop stop = Stop::End;
        for (;;) {
            char* out = reinterpret_cast<char*>(output.data()) + done;
            std::size_t outLeft = output.size() * sizeof(Unit) - done;
            const std::size_t rc = iconv(cd_, &in, &inLeft, &out, &outLeft);
            done = output.size() * sizeof(Unit) - outLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                // A conversion that succeeded may still have replaced characters it could not map.
                stop = rc == 0 ? Stop::End : Stop::Failed;
                break;
            }
            if (errno != E2BIG) {
                // EILSEQ: an invalid or unmappable sequence; EINVAL: a sequence cut short by the end of the input.
                stop = errno == EILSEQ || errno == EINVAL ? Stop::Invalid : Stop::Failed;
                break;
            }
            output.resize(output.size() * 2);
        }
        input.remove_prefix(input.size() - inLeft);
        if (done % sizeof(Unit) != 0)
            return Stop::Failed;
        output.resize(done / sizeof(Unit));
        return stop;
    }

private:
    bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t cd_;
};

enum Direction { kWideToCp936, kCp936ToWide, kWideToGb18030, kGb18030ToWide, kWideToUtf8, kUtf8ToWide, kDirections };

/// This thread's converter for direction, opened at its first use.
Converter& ConverterFor(Direction direction) {
    static constexpr const char* kCodes[kDirections][2] = {
        {"CP936", "WCHAR_T"},   {"WCHAR_T", "CP936"}, {"GB18030", "WCHAR_T"},
        {"WCHAR_T", "GB18030"}, {"UTF-8", "WCHAR_T"}, {"WCHAR_T", "UTF-8"},
    };
    thread_local std::optional<Converter> converters[kDirections];
    std::optional<Converter>& converter = converters[direction];
    if (!converter)
        converter.emplace(kCodes[direction][0], kCodes[direction][1]);
    return *converter;
}

std::string_view BytesOf(std::wstring_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)};
}

std::wstring_view UpToNul(std::wstring_view text) {
    return text.substr(0, text.find(L'\0'));
}
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

/// The narrow form of text, not yet checked; false when a character has none.
bool Encode(std::wstring_view text, std::string& out) {
    out.clear();
    while (!text.empty()) {
        // Code page 936 has no character above U+FFFF, and the C library's CP936 drops U+E0000-U+E007F without
        // an error instead of refusing them: such characters never go through it.
        std::size_t run = 0;
        while (run < text.size() && static_cast<char32_t>(text[run]) <= 0xFFFF)
            ++run;
        if (run > 0) {
            std::string_view input = BytesOf(text.substr(0, run));
            const std::size_t before = input.size();
            const Stop stop = ConverterFor(kWideToCp936).Append(input, out);
            if (stop == Stop::Failed)
                return false;
            text.remove_prefix((before - input.size()) / sizeof(wchar_t));
            if (stop == Stop::End)
                continue;
        }
        // The first character left has no code-page-936 form.
        std::string_view character = BytesOf(text.substr(0, 1));
        if (ConverterFor(kWideToGb18030).Append(character, out) != Stop::End)
            return false;
        text.remove_prefix(1);
    }
    return true;
}

/// The length of the GB18030 sequence at the front of bytes, where code page 936 found none: four bytes whose
/// second and fourth are digits, or two bytes; 0 when bytes start with neither.
std::size_t Gb18030Length(std::string_view bytes) {
    const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    if (bytes.size() < 2 || !lead(byte(0)))
        return 0;
    if (digit(byte(1)))
        return bytes.size() >= 4 && lead(byte(2)) && digit(byte(3)) ? 4 : 0;
    return byte(1) >= 0x40 && byte(1) != 0x7F && byte(1) != 0xFF ? 2 : 0;
}

/// The wide text of narrow bytes, not yet checked; false when they are invalid or cut short.
bool Decode(std::string_view bytes, std::wstring& out) {
    out.clear();
    while (!bytes.empty()) {
        const Stop stop = ConverterFor(kCp936ToWide).Append(bytes, out);
        if (stop != Stop::Invalid)
            return stop == Stop::End;
        const std::size_t length = Gb18030Length(bytes);
        std::string_view sequence = bytes.substr(0, length);
        if (length == 0 || ConverterFor(kGb18030ToWide).Append(sequence, out) != Stop::End)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

} // namespace

// Each conversion is checked by converting its result back: a converter that drops or swaps a character without
// an error then costs the text its narrow form instead of changing the name it stands for.

std::string WideToNarrow(std::wstring_view text) {
    text = UpToNul(text);
    std::string narrow;
    thread_local std::wstring back; // kept between calls: these run for every file, several times
    if (text.empty() || !Encode(text, narrow) || !Decode(narrow, back) || back != text)
        return {};
    return narrow;
}

std::wstring NarrowToWide(std::string_view bytes) {
    bytes = UpToNul(bytes);
    std::wstring wide;
    thread_local std::string back;
    if (bytes.empty() || !Decode(bytes, wide) || !Encode(wide, back) || back != bytes)
        return {};
    return wide;
}

bool WideToUtf8(std::wstring_view text, std::string& out) {
    out.clear();
    std::string_view input = BytesOf(text);
    return text.empty() || ConverterFor(kWideToUtf8).Append(input, out) == Stop::End;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    return WideToUtf8(text, out) ? out : std::string();
}

bool Utf8ToWide(std::string_view bytes, std::wstring& out) {
    out.clear();
    return bytes.empty() || ConverterFor(kUtf8ToWide).Append(bytes, out) == Stop::End;
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    return Utf8ToWide(bytes, out) ? out : std::wstring();
}

std::wstring Utf8ToWideReplacing(std::string_view bytes) {
    std::wstring out;
    while (!bytes.empty() && ConverterFor(kUtf8ToWide).Append(bytes, out) == Stop::Invalid) {
        out += L'\uFFFD';
        bytes.remove_prefix(1);
    }
    return out;
}

std::string EscapeInvalidUtf8(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        std::wstring ignored;
        // The longest valid prefix goes as it is; the byte that stops it is escaped.
        std::string_view rest = bytes;
        const Stop stop = ConverterFor(kUtf8ToWide).Append(rest, ignored);
        shown.append(bytes.substr(0, bytes.size() - rest.size()));
        if (stop != Stop::Invalid) {
            shown.append(rest); // nothing left, or no converter: the bytes as they are
            break;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(rest.front());
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
        bytes = rest.substr(1);
    }
    return shown;
}

// The settings library's text passes through unchanged, lone surrogates too, where iconv would refuse it whole:
// these two work character by character.

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        auto value = static_cast<char32_t>(c);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            value -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (value >> 10));
            result += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            result += static_cast<char16_t>(value > 0x10FFFF ? 0xFFFD : value);
        }
    }
    return result;
}

std::wstring Utf16ToWide(const char16_t* text) {
    std::wstring result;
    for (; *text != 0; ++text) {
        char32_t value = *text;
        if (value >= 0xD800 && value <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        result += static_cast<wchar_t>(value);
    }
    return result;
}
