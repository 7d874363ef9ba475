#pragma once

// The byte layout of one fuzz_cut input, read by the harness and written by
// make_corpus for the seeds. Fields follow each other from the first byte;
// missing bytes read as 0, so every byte string is a valid input:
//
//   raster width, raster height      1 byte each, 1 + b % 12
//   raster alpha                     1 byte: 0 opaque, 1 a gradient, 2 transparent
//   shape type                       1 byte: 0..2 the known types, 3 empty,
//                                    4 a length byte and that many Latin-1 bytes
//   pos x, pos y, rect left, rect top, rect width, rect height
//                                    each a kind byte and its value:
//                                    0 int8, 1 int16 / 8, 2 raw double, 3 int32
//   corner radius                    int32
//
// Raw doubles bring NaN, infinities and huge values; the other kinds keep most
// inputs on and around the small raster, where the cutting is interesting.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cut_input {

enum NumberKind : uint8_t { Int8 = 0, Eighths = 1, RawDouble = 2, Int32 = 3 };
enum TypeChoice : uint8_t { Square = 0, Rect = 1, Circle = 2, Empty = 3, Other = 4 };
constexpr int MAX_RASTER_SIDE = 12;

struct CutCase
{
    int raster_width = 1;
    int raster_height = 1;
    int raster_alpha = 0;
    int type_choice = 0;
    QByteArray other_type; // for TypeChoice::Other
    double values[6] = {}; // pos x, pos y, rect left, rect top, rect width, rect height
    int32_t corner_radius = 0;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size)
    {
    }

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    template <class T>
    T raw()
    {
        unsigned char buffer[sizeof(T)];
        for (unsigned char& b : buffer)
            b = byte();
        T value;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }

    double number()
    {
        switch (byte() % 4) {
        case Int8:
            return raw<int8_t>();
        case Eighths:
            return raw<int16_t>() / 8.0;
        case RawDouble:
            return raw<double>();
        default:
            return raw<int32_t>();
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline CutCase read_case(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    CutCase c;
    c.raster_width = 1 + in.byte() % MAX_RASTER_SIDE;
    c.raster_height = 1 + in.byte() % MAX_RASTER_SIDE;
    c.raster_alpha = in.byte() % 3;
    c.type_choice = in.byte() % 5;
    if (c.type_choice == Other) {
        const int length = in.byte();
        for (int i = 0; i < length; ++i)
            c.other_type.append(static_cast<char>(in.byte()));
    }
    for (double& value : c.values)
        value = in.number();
    c.corner_radius = in.raw<int32_t>();
    return c;
}

// The writer side, for the seeds.
class Writer
{
public:
    void byte(uint8_t b) { bytes.append(static_cast<char>(b)); }

    template <class T>
    void raw(T value)
    {
        char buffer[sizeof(T)];
        std::memcpy(buffer, &value, sizeof value);
        bytes.append(buffer, sizeof buffer);
    }

    void number(NumberKind kind, double value)
    {
        byte(kind);
        switch (kind) {
        case Int8:
            raw(static_cast<int8_t>(value));
            break;
        case Eighths:
            raw(static_cast<int16_t>(value * 8));
            break;
        case RawDouble:
            raw(value);
            break;
        case Int32:
            raw(static_cast<int32_t>(value));
            break;
        }
    }

    QByteArray bytes;
};

} // namespace cut_input
