#pragma once
// PackedRow: the values of one row in a single compact allocation (kinds, offsets, UTF-8 texts).

#include "db/value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PackedRow {
public:
    PackedRow() = default;
    PackedRow(const PackedRow& o);
    PackedRow& operator=(const PackedRow& o);
    PackedRow(PackedRow&&) noexcept = default;
    PackedRow& operator=(PackedRow&&) noexcept = default;

    // A row of `count` null values.
    static PackedRow nulls(int count);

    bool isEmpty() const { return !data_; }  // no row at all (not a row of nulls)
    int count() const;
    Value value(int i) const;
    bool isNull(int i) const;
    // Replaces one value (the row is packed again).
    void set(int i, const Value& v);
    // Bytes held, the allocation's own bookkeeping excluded.
    std::size_t byteSize() const;

    // Same values (the packing is canonical).
    bool operator==(const PackedRow& o) const;
    bool operator!=(const PackedRow& o) const { return !(*this == o); }

    // Builds rows one value after the other, reusing its buffers from row to row.
    class Builder {
    public:
        void start(int count);
        void addNull();
        void addInteger(std::int64_t v);
        void addDecimal(Decimal d);
        void addDate(const QDate& d);
        void addDateTime(const QDateTime& d);
        void addText(const char* utf8, std::size_t length);
        void add(const Value& v);
        PackedRow finish();

    private:
        void addInt(std::uint8_t kind, std::int64_t v);
        std::vector<std::uint8_t> kinds_;
        std::vector<std::uint32_t> ends_;
        std::vector<char> payload_;
    };

private:
    std::size_t headerSize() const;
    std::unique_ptr<char[]> data_;
};
