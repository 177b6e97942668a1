#pragma once

#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// A type-erased value that knows its type at run time. It is read back only as the exact type it
// was made from, and converts itself to and from a text form and a little-endian binary form.
//
// Copies share one holder: a change made through the holder of one copy (fromString/fromBinary)
// is seen by every copy. Number texts always use the classic "C" notation ("2.5"), whatever the
// process locale is.
//
// Threads: no locks; one Variant (and every copy of it) is used on one thread at a time.
// Allocation: construction, toString, toBinary and fromString/fromBinary of strings allocate.
class Variant
{
public:
    // The value holder: text and binary conversion of one held value.
    class BaseVariantImpl
    {
    public:
        virtual ~BaseVariantImpl() = default;
        virtual std::string toString() const { return {}; }
        virtual void fromString(std::string const&) {}
        virtual std::vector<unsigned char> toBinary() const { return {}; }
        virtual void fromBinary(std::vector<unsigned char> const&) {}
    };

    // Holder of one value of T. The second argument selects the conversion form and is always void.
    // This general form (any other type) has no text and no binary form.
    template <typename T, typename Selector = void> class VariantImpl : public BaseVariantImpl
    {
    public:
        explicit VariantImpl(T const& v) : value(v) {}
        T value;
    };

    Variant() = default;

    // Makes a new holder for T with a copy of the value.
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, Variant> &&
             !std::is_array_v<T>) explicit Variant(T const& value)
        : impl(std::make_shared<VariantImpl<T>>(value))
    {
    }

    // A text literal is held as std::string.
    explicit Variant(char const* text);

    // The held value; throws std::runtime_error unless the holder holds exactly T.
    template <typename T> T get() const
    {
        if (T const* p = tryGet<T>())
            return *p;
        throw std::runtime_error("Variant::get: Invalid type exception.");
    }

    // Pointer to the held value when the holder holds exactly T, else nullptr. Never throws.
    template <typename T> T const* tryGet() const noexcept
    {
        auto const* holder = dynamic_cast<VariantImpl<T> const*>(impl.get());
        return holder != nullptr ? &holder->value : nullptr;
    }

    template <typename T> bool holds() const noexcept { return tryGet<T>() != nullptr; }

    bool isEmpty() const noexcept { return impl == nullptr; }

    // The shared holder (empty for a default-constructed Variant).
    std::shared_ptr<BaseVariantImpl> const& getImpl() const noexcept { return impl; }

    // Conversions through the holder; an empty Variant gives no text and no bytes and ignores input.
    std::string toString() const { return impl ? impl->toString() : std::string(); }
    void fromString(std::string const& text) const
    {
        if (impl)
            impl->fromString(text);
    }
    std::vector<unsigned char> toBinary() const
    {
        return impl ? impl->toBinary() : std::vector<unsigned char>();
    }
    void fromBinary(std::vector<unsigned char> const& bytes) const
    {
        if (impl)
            impl->fromBinary(bytes);
    }

    // Number text helpers in the classic "C" notation, independent of the process locale.
    // formatFixed: fixed notation with the given number of decimals (as printf "%.*f").
    static std::string formatFixed(double value, int decimals);
    // parseDouble: as std::stod (leading blanks, sign, trailing characters ignored); throws
    // std::invalid_argument when no number starts the text, std::out_of_range when it overflows.
    static double parseDouble(std::string const& text);
    // parseInteger: as std::stoll in base 10; throws std::invalid_argument / std::out_of_range.
    static long long parseInteger(std::string const& text);
    static unsigned long long parseUnsigned(std::string const& text);

    // Refuses a binary form whose size is not the value's size (throws std::invalid_argument).
    static void checkBinarySize(std::vector<unsigned char> const& bytes, std::size_t expected);

    // Binary form of a number: its bytes in memory order (little-endian).
    template <typename T> static std::vector<unsigned char> bytesOf(T const& value)
    {
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        return bytes;
    }

    // Copies a binary form over a number; a form of another size is refused (std::invalid_argument).
    template <typename T> static void copyBytes(std::vector<unsigned char> const& bytes, T& value)
    {
        checkBinarySize(bytes, sizeof(T));
        std::memcpy(&value, bytes.data(), sizeof(T));
    }

private:
    std::shared_ptr<BaseVariantImpl> impl;
};

static_assert(std::endian::native == std::endian::little, "binary forms are written in memory order");

// std::string: the text itself; the binary form is the string's bytes, without terminator or length.
template <> class Variant::VariantImpl<std::string, void> : public Variant::BaseVariantImpl
{
public:
    explicit VariantImpl(std::string const& v) : value(v) {}
    std::string toString() const override { return value; }
    void fromString(std::string const& text) override { value = text; }
    std::vector<unsigned char> toBinary() const override
    {
        return std::vector<unsigned char>(value.begin(), value.end());
    }
    void fromBinary(std::vector<unsigned char> const& bytes) override
    {
        value.assign(bytes.begin(), bytes.end());
    }
    std::string value;
};

// Integral types and enumerations: decimal text (bool and enumerations as int, so a bool gives 0 or
// 1); the binary form is the value's bytes in memory order.
template <typename T>
class Variant::VariantImpl<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    : public Variant::BaseVariantImpl
{
public:
    explicit VariantImpl(T const& v) : value(v) {}

    std::string toString() const override
    {
        if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>)
            return std::to_string(static_cast<int>(value));
        else
            return std::to_string(value);
    }

    void fromString(std::string const& text) override
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            value = parseAs<int>(text) != 0;
        }
        else if constexpr (std::is_enum_v<T>)
        {
            value = static_cast<T>(parseAs<int>(text));
        }
        else
        {
            value = parseAs<T>(text);
        }
    }

    std::vector<unsigned char> toBinary() const override { return bytesOf(value); }

    void fromBinary(std::vector<unsigned char> const& bytes) override
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            checkBinarySize(bytes, sizeof(T));
            value = bytes[0] != 0; // any other byte than 0 or 1 would not be a valid bool
        }
        else
        {
            copyBytes(bytes, value);
        }
    }

    T value;

private:
    // Parses a decimal integer into U; a number outside U's range throws std::out_of_range.
    template <typename U> static U parseAs(std::string const& text)
    {
        if constexpr (std::is_signed_v<U>)
        {
            long long const n = parseInteger(text);
            if (n < static_cast<long long>(std::numeric_limits<U>::min()) ||
                n > static_cast<long long>(std::numeric_limits<U>::max()))
                throw std::out_of_range("stoi");
            return static_cast<U>(n);
        }
        else
        {
            unsigned long long const n = parseUnsigned(text);
            if (n > static_cast<unsigned long long>(std::numeric_limits<U>::max()))
                throw std::out_of_range("stoul");
            return static_cast<U>(n);
        }
    }
};

// float and double: fixed notation with six decimals (0.5 gives "0.500000"); the binary form is the
// IEEE 754 value (4 or 8 bytes).
template <typename T>
class Variant::VariantImpl<T, std::enable_if_t<std::is_floating_point_v<T>>> : public Variant::BaseVariantImpl
{
public:
    explicit VariantImpl(T const& v) : value(v) {}
    std::string toString() const override { return formatFixed(static_cast<double>(value), 6); }
    void fromString(std::string const& text) override { value = static_cast<T>(parseDouble(text)); }

    std::vector<unsigned char> toBinary() const override { return bytesOf(value); }
    void fromBinary(std::vector<unsigned char> const& bytes) override { copyBytes(bytes, value); }

    T value;
};

inline Variant::Variant(char const* text)
    : impl(std::make_shared<VariantImpl<std::string>>(std::string(text)))
{
}
