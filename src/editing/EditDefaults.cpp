/*
 * Holds the two process-wide default records as function-local statics, each built on first use.
 */
#include "editing/EditDefaults.h"

namespace clivora {

TEditDefaults& EditDefaults() {
    static TEditDefaults d;
    return d;
}

TSubtitleDefaults& SubtitleDefaults() {
    static TSubtitleDefaults d;
    return d;
}

} // namespace clivora
