// The pixel loop of DabRows, written once for any lane count. Each including
// file first defines, inside an anonymous namespace, a `Lanes` struct with
// its vector type `V`, its width `width` and the operations used below, then
// includes this file in that namespace: every instruction set gets its own
// copy with internal linkage. No standard headers here, for the same reason.
//
// The operations per lane are those of the per-pixel rule, in its order:
//   u = cos θ·dx + sin θ·dy,  v = (cos θ·dy − sin θ·dx) · (1 / roundness),
//   ρ = √(u·u + v·v),  k = strength(ρ)·flow,  c ← c + k·(1 − c).
// For an upright tip u·u is dx·dx and v is dy · (1 / roundness), bit for bit.

// `NoCore`: a falloff without a hard core (a is 0). Then ρ − a is ρ and
// (ρ − a)·b is never below 0, so both steps can go without changing a bit.
template <tavrin::core::DabRows::Profile P, bool NoCore>
inline Lanes::V strengthOf(Lanes::V rho, Lanes::V a, Lanes::V b)
{
    using L = Lanes;
    using tavrin::core::DabRows::Profile;
    if constexpr (P == Profile::pencil) {
        return L::bitAnd(L::lessOrEqual(rho, a), L::splat(1.0f));
    } else if constexpr (P == Profile::rim) {
        const Lanes::V s = L::add(L::sub(a, rho), L::splat(0.5f));
        return L::min(L::max(s, L::zero()), L::splat(1.0f));
    } else if constexpr (NoCore) {
        const Lanes::V t = L::min(L::mul(rho, b), L::splat(1.0f));
        const Lanes::V smooth = L::mul(L::mul(t, t), L::sub(L::splat(3.0f), L::add(t, t)));
        return L::sub(L::splat(1.0f), smooth);
    } else {
        const Lanes::V t = L::min(L::max(L::mul(L::sub(rho, a), b), L::zero()), L::splat(1.0f));
        const Lanes::V smooth = L::mul(L::mul(t, t), L::sub(L::splat(3.0f), L::add(t, t)));
        return L::sub(L::splat(1.0f), smooth);
    }
}

// `UnitFlow`: the flow is 1, and multiplying by it changes nothing.
template <tavrin::core::DabRows::Profile P, bool Upright, bool NoCore, bool UnitFlow>
void layRowsWith(const tavrin::core::DabRows::Shape& s, const tavrin::core::DabRows::Columns& columns,
                 const tavrin::core::DabRows::TileRows& rows)
{
    using L = Lanes;
    using V = Lanes::V;
    const V a = L::splat(s.a), b = L::splat(s.b), flow = L::splat(s.flow), one = L::splat(1.0f);
    const V cosA = L::splat(s.cosA), sinA = L::splat(s.sinA), r = L::splat(s.inverseRoundness);
    // Copied out: the stores below might otherwise be taken to change them.
    float* const tile = rows.coverage;
    const std::int64_t stride = rows.stride, left = rows.left, right = rows.right, centre = rows.centre;
    const std::int32_t* const spanLeft = rows.spanLeft;
    const std::int32_t* const spanRight = rows.spanRight;
    const float* const dys = rows.dy;
    const std::size_t count = rows.count;
    for (std::size_t k = 0; k < count; ++k) {
        std::int64_t x0 = centre + spanLeft[k] > left ? centre + spanLeft[k] : left;
        const std::int64_t end = centre + spanRight[k] < right ? centre + spanRight[k] : right;
        if (end <= x0) continue;
        // Whole groups of 8, ending at the tile's border where they would pass it.
        const std::int64_t n = (end - x0 + 7) & ~std::int64_t(7);
        if (x0 + n > right) x0 = right - n;
        float* const coverage = tile + std::int64_t(k) * stride + (x0 - left);
        const float* first = columns.first + (x0 - columns.left);
        const float* second = columns.second + (x0 - columns.left);
        V rowU, rowV;
        if constexpr (Upright) {
            const float v = dys[k] * s.inverseRoundness;
            rowU = L::splat(v * v);
            rowV = rowU;
        } else {
            const V dy = L::splat(dys[k]);
            rowU = L::mul(sinA, dy);
            rowV = L::mul(cosA, dy);
        }
        const auto laid = [&](std::int64_t i, V c) {
            V rho2;
            if constexpr (Upright) {
                rho2 = L::add(L::load(first + i), rowU);
            } else {
                const V u = L::add(L::load(first + i), rowU);
                const V v = L::mul(L::sub(rowV, L::load(second + i)), r);
                rho2 = L::add(L::mul(u, u), L::mul(v, v));
            }
            V kf = strengthOf<P, NoCore>(L::sqrt(rho2), a, b);
            if constexpr (!UnitFlow) kf = L::mul(kf, flow);
            return L::add(c, L::mul(kf, L::sub(one, c)));
        };
        for (std::int64_t i = 0; i < n; i += L::width) L::store(coverage + i, laid(i, L::load(coverage + i)));
    }
}

template <tavrin::core::DabRows::Profile P, bool NoCore>
void layRowsFor(const tavrin::core::DabRows::Shape& s, const tavrin::core::DabRows::Columns& columns,
                const tavrin::core::DabRows::TileRows& rows)
{
    const bool upright = tavrin::core::DabRows::isUpright(s);
    if (s.flow == 1.0f)
        return upright ? layRowsWith<P, true, NoCore, true>(s, columns, rows)
                       : layRowsWith<P, false, NoCore, true>(s, columns, rows);
    return upright ? layRowsWith<P, true, NoCore, false>(s, columns, rows)
                   : layRowsWith<P, false, NoCore, false>(s, columns, rows);
}

inline void layRowsAll(const tavrin::core::DabRows::Shape& s, const tavrin::core::DabRows::Columns& columns,
                       const tavrin::core::DabRows::TileRows& rows)
{
    using tavrin::core::DabRows::Profile;
    switch (s.profile) {
    case Profile::pencil: return layRowsFor<Profile::pencil, false>(s, columns, rows);
    case Profile::rim: return layRowsFor<Profile::rim, false>(s, columns, rows);
    case Profile::falloff:
        return s.a == 0.0f ? layRowsFor<Profile::falloff, true>(s, columns, rows)
                           : layRowsFor<Profile::falloff, false>(s, columns, rows);
    }
}

inline void reachOfRowsAll(const tavrin::core::DabRows::Reach& reach, const float* dy, std::size_t count,
                           std::int32_t* left, std::int32_t* right)
{
    using L = Lanes;
    using V = Lanes::V;
    // Every span lies within reach of the centre; the bound keeps the
    // conversions defined whatever the rounding. floor by truncating a
    // positive value.
    constexpr float bound = 8192;
    const V reach2A = L::splat(reach.reach2A), k2 = L::splat(reach.k2), minusBxy = L::splat(-reach.bxy);
    const V inverseA = L::splat(reach.inverseA), fraction = L::splat(reach.fraction);
    const V low = L::splat(-bound), high = L::splat(bound), shift = L::splat(2 * bound), three = L::splat(3.0f);
    for (std::size_t j = 0; j < count; j += std::size_t(L::width)) {
        const V d = L::load(dy + j);
        const V q = L::sub(reach2A, L::mul(L::mul(k2, d), d));
        const V w = L::sqrt(L::max(q, L::zero()));
        const V m = L::mul(minusBxy, d);
        const V l = L::min(L::max(L::add(fraction, L::mul(L::sub(m, w), inverseA)), low), high);
        V r = L::min(L::max(L::add(fraction, L::mul(L::add(m, w), inverseA)), low), high);
        // One more column on either side, for the rounding of the bounds;
        // an empty row ends where it starts (l − 3, plus the 2 below).
        const V empty = L::lessThan(q, L::zero());
        r = L::bitOr(L::bitAnd(empty, L::sub(l, three)), L::bitAndNot(empty, r));
        L::storeFloor(left + j, L::add(l, shift), -1 - std::int32_t(2 * bound));
        L::storeFloor(right + j, L::add(r, shift), 2 - std::int32_t(2 * bound));
    }
}
