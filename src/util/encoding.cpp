#include "util/encoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

/// One iconv descriptor per thread and direction: iconv_open is costly and a descriptor is not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// Converts all of input into output (bytes or wide characters); false on any unconvertible or invalid
    /// sequence, leaving output unspecified.
    template <typename String> bool Convert(const char* input, std::size_t inputBytes, String& output) {
        using Unit = typename String::value_type;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // No character of these encodings needs more output units than input bytes; the loop grows it anyway.
        output.resize(inputBytes + 16);
        char* in = const_cast<char*>(input);
        std::size_t inLeft = inputBytes;
        std::size_t done = 0;
        for (;;) {
            char* out = reinterpret_cast<char*>(output.data()) + done;
            std::size_t outLeft = output.size() * sizeof(Unit) - done;
            std::size_t rc = iconv(cd_, &in, &inLeft, &out, &outLeft);
            done = output.size() * sizeof(Unit) - outLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                // A conversion that succeeded may still have replaced characters it could not map.
                if (rc != 0)
                    return false;
                break;
            }
            if (errno != E2BIG)
                return false;
            output.resize(output.size() * 2);
        }
        // Flush any shift state; CP936 and UTF-8 have none, but an incomplete input shows up here.
        char* out = reinterpret_cast<char*>(output.data()) + done;
        std::size_t outLeft = output.size() * sizeof(Unit) - done;
        if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        done = output.size() * sizeof(Unit) - outLeft;
        if (done % sizeof(Unit) != 0)
            return false;
        output.resize(done / sizeof(Unit));
        return true;
    }

private:
    iconv_t cd_;
};

Converter& WideToCp936() {
    thread_local Converter converter("CP936", "WCHAR_T");
    return converter;
}
Converter& Cp936ToWide() {
    thread_local Converter converter("WCHAR_T", "CP936");
    return converter;
}
Converter& WideToUtf8Converter() {
    thread_local Converter converter("UTF-8", "WCHAR_T");
    return converter;
}
Converter& Utf8ToWideConverter() {
    thread_local Converter converter("WCHAR_T", "UTF-8");
    return converter;
}

std::wstring_view UpToNul(std::wstring_view text) {
    return text.substr(0, text.find(L'\0'));
}
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool ToWide(Converter& converter, std::string_view bytes, std::wstring& out) {
    return converter.Convert(bytes.data(), bytes.size(), out);
}

bool FromWide(Converter& converter, std::wstring_view text, std::string& out) {
    return converter.Convert(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out);
}

} // namespace

std::string WideToNarrow(std::wstring_view text) {
    text = UpToNul(text);
    std::string out;
    if (text.empty() || !FromWide(WideToCp936(), text, out))
        return {};
    return out;
}

std::wstring NarrowToWide(std::string_view bytes) {
    bytes = UpToNul(bytes);
    std::wstring out;
    if (bytes.empty() || !ToWide(Cp936ToWide(), bytes, out))
        return {};
    return out;
}

std::wstring CStringToWString(std::wstring_view text) {
    return std::wstring(UpToNul(text));
}

bool WideToUtf8(std::wstring_view text, std::string& out) {
    out.clear();
    return text.empty() || FromWide(WideToUtf8Converter(), text, out);
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    return WideToUtf8(text, out) ? out : std::string();
}

bool Utf8ToWide(std::string_view bytes, std::wstring& out) {
    out.clear();
    return bytes.empty() || ToWide(Utf8ToWideConverter(), bytes, out);
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    return Utf8ToWide(bytes, out) ? out : std::wstring();
}
