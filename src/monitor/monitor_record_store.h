#pragma once

// The monitor's collected frames: 1024 records of 524 bytes in one block,
// allocated once and zero-filled.

#include <cstdint>
#include <memory>

#include "monitor/monitor_record.h"

namespace velk {

class MonitorRecordStore {
  public:
    static constexpr int32_t kCapacity = 1024;
    static constexpr int32_t kRecordSize = MonitorRecord::kSize;

    MonitorRecordStore();
    MonitorRecordStore(const MonitorRecordStore&) = delete;
    MonitorRecordStore& operator=(const MonitorRecordStore&) = delete;

    // Copies one record to position GetCount(). False, storing nothing, when
    // size is not kRecordSize, bytes is null or the store is full.
    bool Add(const uint8_t* bytes, int32_t size);
    bool Add(const MonitorRecord& record) { return Add(record.bytes.data(), kRecordSize); }

    // Copies record index out. False, writing nothing, when size is not
    // kRecordSize, destination is null or index is outside 0..kCapacity-1.
    // An index at or above GetCount() gives a zero-filled record.
    bool Get(int32_t index, uint8_t* destination, int32_t size) const;
    // The record, or a zero-filled one for any index that Get refuses.
    MonitorRecord Get(int32_t index) const;

    // Count 0, storage zero-filled.
    void Clear();
    int32_t GetCount() const { return count_; }
    bool IsFull() const { return count_ >= kCapacity; }

  private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t count_ = 0;
};

}  // namespace velk
