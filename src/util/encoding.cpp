#include "util/encoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

/// The conversions made so far, on every thread.
std::atomic<std::uint64_t> conversions{0};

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
        conversions.fetch_add(1, std::memory_order_relaxed);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // A wide character never needs more units than its bytes; a narrow one of two bytes takes three in UTF-8.
        // The loop grows the room anyway.
        std::size_t done = output.size() * sizeof(Unit);
        output.resize(output.size() + (sizeof(Unit) == 1 ? input.size() / 2 * 3 : input.size()) + 4);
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

enum Direction {
    kWideToCp936,
    kCp936ToWide,
    kWideToGb18030,
    kGb18030ToWide,
    kWideToUtf8,
    kUtf8ToWide,
    kUtf8ToCp936,
    kCp936ToUtf8,
    kUtf8ToGb18030,
    kGb18030ToUtf8,
    kDirections
};

/// This thread's converter for direction, opened at its first use.
Converter& ConverterFor(Direction direction) {
    static constexpr const char* kCodes[kDirections][2] = {
        {"CP936", "WCHAR_T"}, {"WCHAR_T", "CP936"}, {"GB18030", "WCHAR_T"}, {"WCHAR_T", "GB18030"},
        {"UTF-8", "WCHAR_T"}, {"WCHAR_T", "UTF-8"}, {"CP936", "UTF-8"},     {"UTF-8", "CP936"},
        {"GB18030", "UTF-8"}, {"UTF-8", "GB18030"},
    };
    thread_local std::optional<Converter> converters[kDirections];
    std::optional<Converter>& converter = converters[direction];
    if (!converter)
        converter.emplace(kCodes[direction][0], kCodes[direction][1]);
    return *converter;
}

/// True when text is ASCII without a NUL: its bytes are its UTF-8 form and its narrow form alike, and each is one
/// character, so no converter is asked.
template <typename Unit> bool IsPlainAscii(std::basic_string_view<Unit> text) {
    return std::all_of(text.begin(), text.end(), [](Unit c) {
        const auto value = static_cast<std::make_unsigned_t<Unit>>(c);
        return value != 0 && value < 0x80;
    });
}

/// ASCII text in the other unit, character by character.
template <typename Out, typename In> Out Widened(std::basic_string_view<In> text) {
    Out out;
    out.reserve(text.size());
    for (const In c : text)
        out += static_cast<typename Out::value_type>(c);
    return out;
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

/// The two forms of text the narrow form is made from and read into: wide characters, and UTF-8 bytes.
struct WideText {
    using View = std::wstring_view;
    using String = std::wstring;
    static constexpr Direction kToCp936 = kWideToCp936, kToGb18030 = kWideToGb18030;
    static constexpr Direction kFromCp936 = kCp936ToWide, kFromGb18030 = kGb18030ToWide;
    static std::string_view Bytes(View text) { return BytesOf(text); }
    static std::size_t Units(std::size_t bytes) { return bytes / sizeof(wchar_t); }
    /// The units at the front of text that are characters of the Basic Multilingual Plane.
    static std::size_t BmpRun(View text) {
        std::size_t run = 0;
        while (run < text.size() && static_cast<char32_t>(text[run]) <= 0xFFFF)
            ++run;
        return run;
    }
    static std::size_t FirstLength(View) { return 1; }
};

struct Utf8Text {
    using View = std::string_view;
    using String = std::string;
    static constexpr Direction kToCp936 = kUtf8ToCp936, kToGb18030 = kUtf8ToGb18030;
    static constexpr Direction kFromCp936 = kCp936ToUtf8, kFromGb18030 = kGb18030ToUtf8;
    static std::string_view Bytes(View text) { return text; }
    static std::size_t Units(std::size_t bytes) { return bytes; }
    /// The bytes at the front of text before the first four-byte sequence (a character above U+FFFF).
    static std::size_t BmpRun(View text) {
        std::size_t run = 0;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0xF0)
            ++run;
        return run;
    }
    /// The length of the sequence the first byte of text starts (no more than text holds); 0 when it starts none.
    static std::size_t FirstLength(View text) {
        const auto lead = static_cast<unsigned char>(text.front());
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        return std::min(length, text.size());
    }
};

/// The narrow form of text, not yet checked; false when a character has none.
template <typename Text> bool Encode(typename Text::View text, std::string& out) {
    out.clear();
    while (!text.empty()) {
        // Code page 936 has no character above U+FFFF, and the C library's CP936 drops U+E0000-U+E007F without
        // an error instead of refusing them: such characters never go through it.
        const std::size_t run = Text::BmpRun(text);
        if (run > 0) {
            std::string_view input = Text::Bytes(text.substr(0, run));
            const std::size_t before = input.size();
            const Stop stop = ConverterFor(Text::kToCp936).Append(input, out);
            if (stop == Stop::Failed)
                return false;
            text.remove_prefix(Text::Units(before - input.size()));
            if (stop == Stop::End)
                continue;
        }
        // The first character left has no code-page-936 form.
        const std::size_t length = Text::FirstLength(text);
        std::string_view character = Text::Bytes(text.substr(0, length));
        if (length == 0 || ConverterFor(Text::kToGb18030).Append(character, out) != Stop::End)
            return false;
        text.remove_prefix(length);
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

/// The text of narrow bytes, not yet checked; false when they are invalid or cut short.
template <typename Text> bool Decode(std::string_view bytes, typename Text::String& out) {
    out.clear();
    while (!bytes.empty()) {
        const Stop stop = ConverterFor(Text::kFromCp936).Append(bytes, out);
        if (stop != Stop::Invalid)
            return stop == Stop::End;
        const std::size_t length = Gb18030Length(bytes);
        std::string_view sequence = bytes.substr(0, length);
        if (length == 0 || ConverterFor(Text::kFromGb18030).Append(sequence, out) != Stop::End)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

/// The narrow form of text, checked by reading it back.
template <typename Text> std::string CheckedNarrow(typename Text::View text) {
    std::string narrow;
    thread_local typename Text::String back; // kept between calls: these run for every file
    if (text.empty() || !Encode<Text>(text, narrow) || !Decode<Text>(narrow, back) || back != text)
        return {};
    return narrow;
}

/// The text of narrow bytes, checked by making them again.
template <typename Text> typename Text::String CheckedText(std::string_view bytes) {
    typename Text::String text;
    thread_local std::string back;
    if (bytes.empty() || !Decode<Text>(bytes, text) || !Encode<Text>(text, back) || back != bytes)
        return {};
    return text;
}

} // namespace

std::uint64_t ConversionCount() {
    return conversions.load(std::memory_order_relaxed);
}

// Each conversion is checked by converting its result back: a converter that drops or swaps a character without
// an error then costs the text its narrow form instead of changing the name it stands for. ASCII is the same in
// every form, and is never handed to a converter.

std::string WideToNarrow(std::wstring_view text) {
    text = UpToNul(text);
    return IsPlainAscii(text) ? Widened<std::string>(text) : CheckedNarrow<WideText>(text);
}

std::wstring NarrowToWide(std::string_view bytes) {
    bytes = UpToNul(bytes);
    return IsPlainAscii(bytes) ? Widened<std::wstring>(bytes) : CheckedText<WideText>(bytes);
}

std::string Utf8ToNarrow(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return {};
    return IsPlainAscii(text) ? std::string(text) : CheckedNarrow<Utf8Text>(text);
}

std::string NarrowToUtf8(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos)
        return {};
    return IsPlainAscii(bytes) ? std::string(bytes) : CheckedText<Utf8Text>(bytes);
}

bool WideToUtf8(std::wstring_view text, std::string& out) {
    if (IsPlainAscii(text)) {
        out = Widened<std::string>(text);
        return true;
    }
    out.clear();
    std::string_view input = BytesOf(text);
    return ConverterFor(kWideToUtf8).Append(input, out) == Stop::End;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    return WideToUtf8(text, out) ? out : std::string();
}

bool Utf8ToWide(std::string_view bytes, std::wstring& out) {
    if (IsPlainAscii(bytes)) {
        out = Widened<std::wstring>(bytes);
        return true;
    }
    out.clear();
    return ConverterFor(kUtf8ToWide).Append(bytes, out) == Stop::End;
}

bool IsUtf8(std::string_view bytes) {
    thread_local std::wstring ignored;
    return Utf8ToWide(bytes, ignored);
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    return Utf8ToWide(bytes, out) ? out : std::wstring();
}

std::wstring Utf8ToWideReplacing(std::string_view bytes) {
    if (IsPlainAscii(bytes))
        return Widened<std::wstring>(bytes);
    std::wstring out;
    while (!bytes.empty() && ConverterFor(kUtf8ToWide).Append(bytes, out) == Stop::Invalid) {
        out += L'\uFFFD';
        bytes.remove_prefix(1);
    }
    return out;
}

std::string EscapeInvalidUtf8(std::string_view bytes) {
    if (IsPlainAscii(bytes))
        return std::string(bytes);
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
