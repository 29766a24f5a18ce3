/*
 * Maps each exchange result to the string-table id of its message; ShowLinkResult takes id 0 as
 * nothing to show.
 */
#include "link/link_result.h"

#include "res/string_table.h"

namespace velk {

int LinkResultTextId(LinkResult result) {
    switch (result) {
        case LinkResult::Success:
            return 0;
        case LinkResult::NoResponse:
            return res::str::kNoResponse;
        case LinkResult::BadChecksum:
            return res::str::kBccInvalid;
        case LinkResult::NoEot:
            return res::str::kNoEot;
        case LinkResult::NakReceived:
            return res::str::kNakOccurred;
        case LinkResult::WrongCommand:
            return res::str::kCodeIncorrect;
        case LinkResult::LibraryWriteFailed:
            return res::str::kWriteLibraryFailed;
        case LinkResult::UnknownResponse:
            return res::str::kUnknownResponse;
        case LinkResult::UnsupportedPlc:
            return res::str::kUnsupportedPlc;
    }
    // Reached only by a value outside the enumerators. Having no default case lets compilers that
    // check enum switches warn when a new result has no text.
    return 0;
}

}  // namespace velk
