#include "offsets/ArraySizes.h"

#include "settings/ParGenElements.h"
#include "settings/ParGenNames.h"

namespace qs {

ArraySizesLoad loadArraySizes(const std::string& path)
{
    ArraySizesLoad result;
    const pargenfile::ParGenLoad read = pargenfile::loadParGen(path);
    if (read.error) {
        result.error = fileError(path, *read.error);
        return result;
    }
    result.sizes.input = read.texts.numberOr(pargenfile::kInputSize, kArraySizeFallback);
    result.sizes.output = read.texts.numberOr(pargenfile::kOutputSize, kArraySizeFallback);
    return result;
}

} // namespace qs
