// Draws Chimko's own bell sounds at build time, as desktop_icons draws the icons:
//   Malarm.wav     the main bell: three bright strikes of a struck bell
//   Salarm.wav     the pre-bell: two soft, low chimes
//   KtmBell.wav    the kitchen timer: the rattle of a mechanical timer's bell
//   CloseBell.wav  the pre-bell window's closing: a short falling two-note chime
// The options take the first two and the kitchen sound when the files lie in the
// program folder; the closing chime plays when a pre-bell's window closes.
// Each is 16-bit mono PCM at 22050 Hz, a few seconds long, and made here from
// sine partials with exponential decay: nothing is read from anywhere.
//
// Usage: bell_sounds <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

struct Partial {
    double ratio;      // frequency as a multiple of the strike's pitch
    double amplitude;  // relative loudness
    double decay;      // seconds for the partial to fall to 1/e
};

// A bell's partials: the hum, the prime, the minor third, the fifth, the
// nominal and two higher ones, each dying away at its own rate.
constexpr Partial kStruckBell[] = {
    {0.5, 0.35, 1.6}, {1.0, 1.0, 1.1}, {1.19, 0.45, 0.8}, {1.5, 0.3, 0.6},
    {2.0, 0.5, 0.5},  {2.5, 0.2, 0.3}, {3.01, 0.15, 0.2},
};
constexpr Partial kSoftChime[] = {{1.0, 1.0, 0.9}, {2.0, 0.25, 0.5}, {3.0, 0.08, 0.3}};

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// Adds one strike of pitch `hz` at `start` seconds into `out`, with a 4 ms
// attack so that the strike does not click.
template <size_t N>
void Strike(Samples& out, double start, double hz, double gain, const Partial (&partials)[N]) {
    const size_t first = static_cast<size_t>(start * kRate);
    for (size_t i = first; i < out.size(); ++i) {
        const double t = static_cast<double>(i - first) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0.0;
        for (const Partial& p : partials) {
            v += p.amplitude * std::exp(-t / p.decay) * std::sin(2.0 * kPi * hz * p.ratio * t);
        }
        out[i] += gain * attack * v;
    }
}

Samples MainBell() {
    Samples s = Silence(3.2);
    for (int k = 0; k < 3; ++k) Strike(s, 0.7 * k, 880.0, 0.55, kStruckBell);
    return s;
}

Samples PreBell() {
    Samples s = Silence(2.4);
    Strike(s, 0.0, 659.25, 0.35, kSoftChime);  // E5
    Strike(s, 0.6, 523.25, 0.35, kSoftChime);  // C5
    return s;
}

// A clapper hitting a small bell about 24 times a second, in bursts.
Samples KitchenRing() {
    Samples s = Silence(2.6);
    for (int burst = 0; burst < 3; ++burst) {
        const double from = 0.85 * burst;
        for (int hit = 0; hit < 14; ++hit) {
            Strike(s, from + hit / 24.0, 2350.0, 0.12, kSoftChime);
        }
    }
    return s;
}

Samples ClosingChime() {
    Samples s = Silence(1.4);
    Strike(s, 0.0, 1318.5, 0.3, kSoftChime);   // E6
    Strike(s, 0.18, 1046.5, 0.3, kSoftChime);  // C6
    return s;
}

void Put16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v & 0xFFFF));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// Scales the whole sound to a peak of `level` (a share of full scale), fades its
// last 50 ms and writes it as a canonical 44-byte-header WAVE file.
bool WriteWave(const std::string& path, Samples s, double level) {
    double peak = 0.0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0.0 ? level * 32767.0 / peak : 0.0;
    const size_t fade = static_cast<size_t>(0.05 * kRate);
    std::string data;
    data.reserve(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = s[i] * scale;
        if (i + fade > s.size()) v *= static_cast<double>(s.size() - i) / fade;
        Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
    std::string out = "RIFF";
    Put32(out, static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, static_cast<uint32_t>(data.size()));
    out += data;

    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(tmp.c_str());
        return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const struct {
        const char* name;
        Samples (*make)();
        double level;
    } sounds[] = {
        {"Malarm.wav", MainBell, 0.7},
        {"Salarm.wav", PreBell, 0.45},  // softer than the bell it announces
        {"KtmBell.wav", KitchenRing, 0.6},
        {"CloseBell.wav", ClosingChime, 0.45},
    };
    for (const auto& s : sounds) {
        if (!WriteWave(dir + s.name, s.make(), s.level)) {
            std::perror((dir + s.name).c_str());
            return 1;
        }
    }
    return 0;
}
