#pragma once
// Constants of the calibration panel: the factors that turn the transformer values into nominals
// and references. Its number texts are in numbers.h.

namespace tavro {

// The instrument keeps primary values 1.3 times the nominal ones.
constexpr long double kInverse13 = 0.7692307692307692L;
// Phase voltage sent by a "Ввод" button (1/1.732051) and phase-voltage nominal of the display
// (1/1.732): the instrument's makers use both, each in its own place.
constexpr long double kPhaseReferenceFactor = 0.5773502050459253L;
constexpr long double kPhaseNominalFactor = 0.5773672055427251L;
// A "Ввод" button is usable only while its value exceeds this part of the nominal.
constexpr long double kEnterThreshold = 0.6L;
// Values closer to 0 than this show as 0.
constexpr float kZeroBand = 0.01f;

} // namespace tavro
