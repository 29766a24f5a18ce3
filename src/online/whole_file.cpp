/*
 * Reads a file whole, refusing one above the size limit, and reports it as unreadable when the
 * byte count differs from its stamp.
 */
#include "online/whole_file.h"

namespace velk {

InputRead ReadWholeFile(const std::string& utf8Path, size_t maxSize) {
    InputRead read = ReadInputFile(utf8Path, maxSize, Oversize::Refuse);
    if (read && read.bytes->size() != read.stamp.size) {
        InputRead changed;
        changed.problem = InputRead::Problem::Unreadable;
        changed.error = "changed its size while it was read";
        return changed;
    }
    return read;
}

}  // namespace velk
