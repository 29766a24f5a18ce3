#include "monitor/monitor_record_store.h"

#include <cstring>

namespace velk {

namespace {
constexpr size_t kStoreBytes =
    static_cast<size_t>(MonitorRecordStore::kCapacity) * MonitorRecordStore::kRecordSize;
}

MonitorRecordStore::MonitorRecordStore() : data_(new uint8_t[kStoreBytes]()) {}

bool MonitorRecordStore::Add(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kRecordSize || count_ >= kCapacity)
        return false;
    std::memcpy(data_.get() + static_cast<size_t>(count_) * kRecordSize, bytes, kRecordSize);
    ++count_;
    return true;
}

// Indexes from count up to the capacity read the zero-filled rest of the
// block, as the list asks for rows that are not there yet; the capacity
// itself is outside the block.
bool MonitorRecordStore::Get(int32_t index, uint8_t* destination, int32_t size) const {
    if (destination == nullptr || size != kRecordSize || index < 0 || index >= kCapacity)
        return false;
    if (index >= count_)
        std::memset(destination, 0, kRecordSize);
    else
        std::memcpy(destination, data_.get() + static_cast<size_t>(index) * kRecordSize,
                    kRecordSize);
    return true;
}

MonitorRecord MonitorRecordStore::Get(int32_t index) const {
    MonitorRecord record;
    Get(index, record.bytes.data(), kRecordSize);
    return record;
}

void MonitorRecordStore::Clear() {
    std::memset(data_.get(), 0, kStoreBytes);
    count_ = 0;
}

}  // namespace velk
