// Every random choice of a feed, from seeded generators: the same seed gives
// the same bytes.
#pragma once

#include <cstdint>
#include <random>

namespace mh::feeds {

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // A stream of its own for one kind of noise, so that turning one kind on
    // leaves the choices of every other as they were.
    Random(std::uint32_t seed, std::uint32_t stream) : engine_(seeded(seed, stream)) {}

    bool chance(std::uint32_t one_in) { return engine_() % one_in == 0; }
    std::uint32_t pick(std::uint32_t count) { return engine_() % count; }
    int pick(int count) { return static_cast<int>(pick(static_cast<std::uint32_t>(count))); }
    int between(int low, int high) { return low + pick(high - low + 1); }
    // True with probability p; nothing is drawn for p 0 or 1.
    bool maybe(double p) {
        if (p <= 0) return false;
        if (p >= 1) return true;
        return static_cast<double>(engine_()) < p * 4294967296.0;
    }
    // A number from low to high, uniform.
    double uniform(double low, double high) {
        return low + (high - low) * (static_cast<double>(engine_()) / 4294967296.0);
    }
    // Milliseconds from low to high seconds, uniform.
    std::int64_t millis(double low, double high) {
        return static_cast<std::int64_t>(uniform(low, high) * 1000 + 0.5);
    }

private:
    static std::mt19937 seeded(std::uint32_t seed, std::uint32_t stream) {
        std::seed_seq sequence{seed, stream};
        return std::mt19937(sequence);
    }

    std::mt19937 engine_;
};

// The streams of the kinds of noise that have one (the older kinds share the
// main stream, as they always have).
enum class Stream : std::uint32_t {
    Promotions = 1,
    SecondGame,
    Camera,
    Hands,
    Occlusion,
    RestingHand,
    Dropouts,
    Wander,
    Jadoube,
    Lighting,
    PieceMisread,
    Pace,
    Overlap,
    MissedSetDowns,
    DeadSensor,
    Glitch,
};
inline Random stream(std::uint32_t seed, Stream kind) {
    return Random(seed, static_cast<std::uint32_t>(kind));
}

}  // namespace mh::feeds
