#pragma once
// The pixel loop of a round dab: c ← c + flow · strength(ρ) · (1 − c) over
// row spans of one coverage tile, where ρ is the pixel's distance from the dab
// centre in the tip's frame.
//
// Everything a pixel needs that depends on its column alone (the turned x
// offsets) is worked out once per dab, what depends on its row once per row;
// the pixel itself pays for the rest, one square root and the edge profile.
// Each value is computed by the same float operations in the same order as the
// per-pixel rule spelled out in the tests, so the bits do not depend on the
// path (eight lanes with AVX2, four without) nor on where a row starts.
//
// Thread safety: pure functions.
#include <cstddef>
#include <cstdint>

namespace tavrin::core::DabRows {

enum class Profile : std::uint8_t { pencil, rim, falloff };

/// What every pixel of one dab shares.
struct Shape {
    Profile profile;
    /// pencil: the radius; rim: the radius; falloff: the hard core.
    float a;
    /// falloff: 1 / (radius − core).
    float b;
    float flow;
    float cosA, sinA, inverseRoundness;
};

/// Whether the tip is not turned (cos θ exactly 1, sin θ exactly 0). Then
/// u = dx and v = dy · (1 / roundness) to the bit, and a pixel needs only dx².
inline bool isUpright(const Shape& s) { return s.cosA == 1.0f && s.sinA == 0.0f; }

/// The per-column values of a dab whose centre is at `cx`, for the columns
/// left, left + 1, …, left + count − 1: upright dx², else cos θ·dx in
/// `first` and sin θ·dx in `second`, with dx = (x + 0.5) − cx.
void fillColumns(const Shape& shape, float cx, std::int64_t left, std::int64_t count, float* first, float* second);

/// Where `fillColumns` put its values: column x sits at index x − left.
struct Columns {
    std::int64_t left;
    const float* first;
    const float* second;
};

/// The rows of one dab inside one tile. Row j holds the pixels of columns
/// centre + spanLeft[j] ..< centre + spanRight[j] that lie in the tile's
/// columns left ..< right (a multiple of 8 apart); its coverage starts at
/// coverage + j·stride (at column `left`), and dy[j] = (y + 0.5) − cy. A row
/// is widened to whole groups of 8 pixels, on the right or, where that would
/// pass the tile's border, on the left: pixels past a span lie beyond the tip
/// and keep their coverage. The columns must reach 8 before every span's start
/// and 8 past its end.
struct TileRows {
    float* coverage;
    std::int64_t stride;
    std::int64_t left, right;
    std::int64_t centre;
    const std::int32_t* spanLeft;
    const std::int32_t* spanRight;
    const float* dy;
    std::size_t count;
};

/// How far the rows of a dab reach: in the tip's frame ρ² = A·dx² +
/// 2·bxy·dx·dy + sky·dy², so the row at dy reaches from the centre
/// dx = (−bxy·dy ± √(A·reach² − k²·dy²)) / A.
struct Reach {
    float reach2A;   ///< A·reach²
    float k2;        ///< 1 / roundness²
    float bxy;
    float inverseA;  ///< 1 / A
    float fraction;  ///< where the centre lies past its column: cx − 0.5 − column
};

/// For each dy[j], the columns left[j] ..< right[j] (relative to the centre's
/// column) that hold every pixel of the row within reach, and one more on
/// either side for the float rounding of the bounds; an empty span where
/// none is. The arrays hold
/// `count` rounded up to 8 values (dy past `count` finite, the spans there
/// are overwritten).
void reachOfRows(const Reach& reach, const float* dy, std::size_t count, std::int32_t* left, std::int32_t* right);
/// `reachOfRows` on the eight-lane path; call only where `hasWidePath()`.
void reachOfRowsWide(const Reach& reach, const float* dy, std::size_t count, std::int32_t* left,
                     std::int32_t* right);

/// Whether this processor runs the wide path.
bool hasWidePath();
/// Lays the rows, on the wide path where the processor has it.
void lay(const Shape& shape, const Columns& columns, const TileRows& rows);
/// The four-lane path, for processors without AVX2 (and to test the wide one against).
void layNarrow(const Shape& shape, const Columns& columns, const TileRows& rows);
/// The eight-lane path; call only where `hasWidePath()`.
void layWide(const Shape& shape, const Columns& columns, const TileRows& rows);

} // namespace tavrin::core::DabRows
