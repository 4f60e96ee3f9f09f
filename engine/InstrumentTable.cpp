// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/InstrumentInfo.h"

namespace tarnwick
{
InstrumentTable makeInstrumentTable()
{
    return { {
        { "Ostrel",    50, 94, "setAlder",   "back2x_png",  0.7f },
        { "Tenor Sax", 44, 84, "setBirch",   "back22x_png", 1.0f },
        { "Trumpet",   52, 93, "setCedar",   "back32x_png", 5.6f },
        { "Flute",     47, 86, "setDogwood", "back42x_png", 1.4f },
        { "Viola",     48, 84, "setElmwood", "back52x_png", 1.0f },
    } };
}

namespace
{
    // Crossfade times in units of 1/88200 s, one run per instrument, ascending
    // notes, in table order: instruments 0, 1, 3, 4, 2.
    constexpr int crossfadeUnits[numCrossfadeTimes] = {
        // instrument 0, notes 50-94
        1630, 1478, 1146, 1166, 1218, 1694, 1384, 1422, 2126, 982,
        1690, 1290, 1238, 934, 1528, 622, 864, 1060, 1254, 2446,
        1058, 926, 706, 890, 1352, 842, 802, 1040, 1030, 1346,
        2068, 900, 314, 1096, 490, 1466, 1530, 528, 330, 906,
        3130, 664, 664, 1686, 1182,
        // instrument 1, notes 44-84
        1643, 1982, 2128, 1536, 2222, 1307, 1419, 1990, 1324, 1887,
        1034, 1489, 836, 1232, 1524, 1503, 1384, 1386, 945, 1373,
        1328, 1405, 1476, 1735, 956, 1188, 1052, 1138, 931, 955,
        958, 975, 463, 1334, 1206, 1188, 1188, 1177, 1102, 962,
        961,
        // instrument 3, notes 47-86
        1200, 817, 1215, 1062, 1097, 733, 770, 770, 883, 769,
        740, 797, 697, 626, 598, 811, 737, 652, 652, 681,
        613, 613, 572, 477, 531, 531, 463, 626, 844, 667,
        776, 531, 858, 886, 681, 536, 706, 630, 725, 839,
        // instrument 4, notes 48-84
        2905, 2761, 3582, 2367, 1756, 2556, 6735, 2229, 2274, 2380,
        1877, 2380, 2405, 1515, 2388, 1358, 1679, 1070, 1413, 1847,
        887, 910, 2374, 1622, 766, 1673, 1080, 1446, 1316, 2156,
        865, 1417, 843, 1546, 1019, 739, 760,
        // instrument 2, notes 52-93
        2561, 2344, 2190, 2985, 3384, 2844, 2570, 2935, 2056, 2081,
        2705, 1476, 2378, 1696, 1607, 3499, 1304, 2102, 1562, 1520,
        1687, 1564, 1154, 1193, 2715, 1808, 1221, 3142, 1066, 1611,
        1607, 1825, 1396, 1813, 1821, 1270, 1729, 1729, 1729, 1729,
        1729, 1729,
    };
}

CrossfadeTable makeCrossfadeTable()
{
    CrossfadeTable table {};

    // The quotient is formed in double and rounded once to the nearest float.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float> (crossfadeUnits[i] / 88200.0);

    return table;
}

// Gives the index of the instrument's first crossfade time, a running sum of run lengths in table
// order. Instrument 0 has 45 notes, so instrument 1 starts at 45; adding its 41 gives 86 for
// instrument 3; adding 40 gives 126 for instrument 4; adding 37 gives 163 for instrument 2. Any
// other index, including one outside the table, gets 0.
int crossfadeSliceStart (int instrumentIndex) noexcept
{
    switch (instrumentIndex)
    {
        case 1:  return 45;
        case 2:  return 163;
        case 3:  return 86;
        case 4:  return 126;
        default: return 0;
    }
}

int sampleFileNumber (int note, int lowNote) noexcept
{
    // Adjacent notes share one even-numbered file, counted from 10 at the lowest note. With
    // lowNote 50, note 50 gives (10 / 2) * 2 = 10, note 51 gives (11 / 2) * 2 = 10, and note 52
    // gives 12.
    return ((note - lowNote + 10) / 2) * 2;
}

juce::String sampleFileName (const juce::String& sampleSetId, bool legato, int fileNumber)
{
    // For example, "setAlder" with legato false and file 10 gives
    // "setAlder-vels_10aligned-adjusted.flac".
    return sampleSetId + (legato ? "-realleg-vels_" : "-vels_") + juce::String (fileNumber) + "aligned-adjusted.flac";
}
}
