#include "Features/FileIO/PSD/PSDKeySets.h"

namespace tavrin::fileio::PSDLayerBuilder {

const KeySet& textKeys()
{
    static const KeySet keys{"TySh", "tySh"};
    return keys;
}

const KeySet& smartObjectKeys()
{
    static const KeySet keys{"SoLd", "SoLE", "PlLd", "plLd"};
    return keys;
}

const KeySet& fillKeys()
{
    static const KeySet keys{"SoCo", "GdFl", "PtFl"};
    return keys;
}

const KeySet& adjustmentKeys()
{
    static const KeySet keys{"levl", "curv", "brit", "blnc", "hue2", "hue ", "selc", "mixr", "grdm",
                             "phfl", "expA", "vibA", "blwh", "nvrt", "post", "thrs", "CgEd", "clrL"};
    return keys;
}

const KeySet& effectKeys()
{
    static const KeySet keys{"lfx2", "lrFX", "lmfx"};
    return keys;
}

const KeySet& vectorMaskKeys()
{
    static const KeySet keys{"vmsk", "vsms"};
    return keys;
}

} // namespace tavrin::fileio::PSDLayerBuilder
