// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument table and the legato crossfade times.
#include <gtest/gtest.h>

#include "engine/InstrumentInfo.h"
#include "engine/OstrelAudioProcessor.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace
{
    struct ExpectedInstrument
    {
        const char* name;
        int lowNote, highNote;
        const char* sampleSetId;
        const char* backgroundImageName;
        float gain; // the literal rounds the decimal straight to the nearest float
    };

    const ExpectedInstrument expectedInstruments[] = {
        { "Ostrel",    50, 94, "setAlder",   "back2x_png",  0.7f },
        { "Tenor Sax", 44, 84, "setBirch",   "back22x_png", 1.0f },
        { "Trumpet",   52, 93, "setCedar",   "back32x_png", 5.6f },
        { "Flute",     47, 86, "setDogwood", "back42x_png", 1.4f },
        { "Viola",     48, 84, "setElmwood", "back52x_png", 1.0f },
    };

    // Crossfade times in 1/88200 s for each playable note, ascending, listed by
    // instrument index (the table itself stores the slices in another order).
    const std::vector<int> expectedUnits[] = {
        { 1630, 1478, 1146, 1166, 1218, 1694, 1384, 1422, 2126, 982,
          1690, 1290, 1238, 934, 1528, 622, 864, 1060, 1254, 2446,
          1058, 926, 706, 890, 1352, 842, 802, 1040, 1030, 1346,
          2068, 900, 314, 1096, 490, 1466, 1530, 528, 330, 906,
          3130, 664, 664, 1686, 1182 },
        { 1643, 1982, 2128, 1536, 2222, 1307, 1419, 1990, 1324, 1887,
          1034, 1489, 836, 1232, 1524, 1503, 1384, 1386, 945, 1373,
          1328, 1405, 1476, 1735, 956, 1188, 1052, 1138, 931, 955,
          958, 975, 463, 1334, 1206, 1188, 1188, 1177, 1102, 962,
          961 },
        { 2561, 2344, 2190, 2985, 3384, 2844, 2570, 2935, 2056, 2081,
          2705, 1476, 2378, 1696, 1607, 3499, 1304, 2102, 1562, 1520,
          1687, 1564, 1154, 1193, 2715, 1808, 1221, 3142, 1066, 1611,
          1607, 1825, 1396, 1813, 1821, 1270, 1729, 1729, 1729, 1729,
          1729, 1729 },
        { 1200, 817, 1215, 1062, 1097, 733, 770, 770, 883, 769,
          740, 797, 697, 626, 598, 811, 737, 652, 652, 681,
          613, 613, 572, 477, 531, 531, 463, 626, 844, 667,
          776, 531, 858, 886, 681, 536, 706, 630, 725, 839 },
        { 2905, 2761, 3582, 2367, 1756, 2556, 6735, 2229, 2274, 2380,
          1877, 2380, 2405, 1515, 2388, 1358, 1679, 1070, 1413, 1847,
          887, 910, 2374, 1622, 766, 1673, 1080, 1446, 1316, 2156,
          865, 1417, 843, 1546, 1019, 739, 760 },
    };

    /** True when no other float lies closer to k / 88200 than value does. */
    bool isNearestFloatTo (float value, int k)
    {
        const long double exact = (long double) k / 88200.0L;
        const auto distance = [exact] (float f) { return std::fabs ((long double) f - exact); };

        return distance (value) <= distance (std::nextafter (value, INFINITY))
            && distance (value) <= distance (std::nextafter (value, -INFINITY));
    }

    /** The table entry of an instrument's note, through the slice start. */
    float crossfadeTime (const tarnwick::CrossfadeTable& table, int instrument, int note)
    {
        const auto index = tarnwick::crossfadeSliceStart (instrument) + note - expectedInstruments[instrument].lowNote;
        return table.at ((size_t) index);
    }
}

// The table from makeInstrumentTable must list the five instruments in the same order as
// expectedInstruments, because that order is the instrument index every other test uses.
TEST (InstrumentTable, HoldsTheFiveInstruments)
{
    const auto table = tarnwick::makeInstrumentTable();
    // ASSERT rather than EXPECT, so a size mismatch stops the test before the loop indexes past
    // the end of either array.
    ASSERT_EQ (table.size(), std::size (expectedInstruments));

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE ("instrument " + std::to_string (i));
        const auto& expected = expectedInstruments[i];
        EXPECT_EQ (table[i].name, expected.name);
        EXPECT_EQ (table[i].lowNote, expected.lowNote);
        EXPECT_EQ (table[i].highNote, expected.highNote);
        EXPECT_EQ (table[i].sampleSetId, expected.sampleSetId);
        EXPECT_EQ (table[i].backgroundImageName, expected.backgroundImageName);
        // Exact float equality holds because both sides come from the same decimal literal, which
        // rounds to the same float.
        EXPECT_EQ (table[i].gain, expected.gain);
    }
}

// Walks the slices in storage order and keeps a running sum of their lengths in next, so each
// start must equal the sum of the lengths before it, leaving no gaps or overlaps.
TEST (InstrumentTable, SlicesFollowTheOrder01342WithoutGaps)
{
    // Storage order of the slices, which differs from instrument order: instrument 2 is stored
    // last.
    const int sliceOrder[] = { 0, 1, 3, 4, 2 };
    // Running sums of the note spans: 0, 0+45, 45+41=86, 86+40=126, 126+37=163.
    const int expectedStarts[] = { 0, 45, 86, 126, 163 };
    int next = 0;

    for (size_t i = 0; i < std::size (sliceOrder); ++i)
    {
        const int instrument = sliceOrder[i];
        const auto& info = expectedInstruments[instrument];
        SCOPED_TRACE ("instrument " + std::to_string (instrument));

        EXPECT_EQ (tarnwick::crossfadeSliceStart (instrument), expectedStarts[i]);
        EXPECT_EQ (tarnwick::crossfadeSliceStart (instrument), next);
        // Also ties each expectedUnits row to its note span, so the tests that index the rows by
        // note stay in bounds.
        ASSERT_EQ (expectedUnits[instrument].size(), (size_t) (info.highNote - info.lowNote + 1));
        next += info.highNote - info.lowNote + 1;
    }

    // 163 plus instrument 2's 42 notes gives 205 entries in all.
    EXPECT_EQ (next, tarnwick::numCrossfadeTimes);
}

// Checks every note against its expected unit count and marks each table entry it touches, so an
// entry that belongs to no note is caught as well.
TEST (InstrumentTable, EveryCrossfadeTimeIsTheFloatNearestItsUnitCount)
{
    const auto table = tarnwick::makeCrossfadeTable();
    std::vector<bool> covered (table.size(), false);

    for (int instrument = 0; instrument < tarnwick::numInstruments; ++instrument)
    {
        const auto& info = expectedInstruments[instrument];

        for (int note = info.lowNote; note <= info.highNote; ++note)
        {
            const int k = expectedUnits[instrument][(size_t) (note - info.lowNote)];
            const auto index = (size_t) (tarnwick::crossfadeSliceStart (instrument) + note - info.lowNote);
            // covered.at throws, instead of writing past the end, if a slice runs beyond the
            // table.
            covered.at (index) = true;

            EXPECT_TRUE (isNearestFloatTo (table[index], k))
                << "instrument " << instrument << " note " << note << ": " << table[index] << " for k = " << k;
        }
    }

    // Any entry still false means the slices fill less than the whole table.
    for (size_t i = 0; i < covered.size(); ++i)
        EXPECT_TRUE (covered[i]) << "entry " << i << " belongs to no note";
}

TEST (InstrumentTable, NamedCrossfadeCases)
{
    const auto table = tarnwick::makeCrossfadeTable();

    struct Case { int instrument, note, k; };
    const Case cases[] = {
        { 2, 52, 2561 }, // instrument 2's lowest note takes the first entry of its slice
        { 2, 93, 1729 }, // and its highest the very last entry of the table
        { 0, 50, 1630 },
        { 0, 91, 664 },
        { 0, 92, 664 },
        { 0, 82, 314 },  // the shortest time
        { 4, 54, 6735 }, // the longest time
    };

    for (const auto& c : cases)
        EXPECT_TRUE (isNearestFloatTo (crossfadeTime (table, c.instrument, c.note), c.k))
            << "instrument " << c.instrument << " note " << c.note;

    // Instrument 2's slice starts at 163, so note 93 lands at 163+41=204, which is
    // numCrossfadeTimes-1.
    EXPECT_EQ (tarnwick::crossfadeSliceStart (2) + 93 - 52, tarnwick::numCrossfadeTimes - 1);

    // The last six entries all have k=1729, so notes 88 to 93 must hold the identical float.
    for (int note = 88; note <= 93; ++note)
        EXPECT_EQ (crossfadeTime (table, 2, note), crossfadeTime (table, 2, 88)) << "note " << note;

    EXPECT_EQ (crossfadeTime (table, 0, 91), crossfadeTime (table, 0, 92));

    // The smallest and largest values are each unique, so their positions pin down one note each:
    // index 0+82-50=32 holds 314, and index 126+54-48=132 holds 6735.
    const auto [shortest, longest] = std::minmax_element (table.begin(), table.end());
    EXPECT_EQ (shortest - table.begin(), tarnwick::crossfadeSliceStart (0) + 82 - 50);
    EXPECT_EQ (longest - table.begin(), tarnwick::crossfadeSliceStart (4) + 54 - 48);
}

// Any index that is not an instrument, negative or extreme included, yields slice start 0.
TEST (InstrumentTable, SliceStartOfAnIndexOutsideTheTableIsZero)
{
    for (const int index : { -1, 5, 6, 100, INT_MIN, INT_MAX })
        EXPECT_EQ (tarnwick::crossfadeSliceStart (index), 0) << "index " << index;
}

TEST (InstrumentTable, TheEngineHoldsBothTables)
{
    // The archive is written before the processor is constructed, so it is already in place when
    // the constructor runs.
    tarnwick::test::ScopedResources resources;
    resources.writeArchive (tarnwick::test::placeholderArchive());

    OstrelAudioProcessor engine;
    // The access object reads the crossfade table, which the processor does not expose itself.
    OstrelEngineTestAccess access { engine };

    const auto instruments = tarnwick::makeInstrumentTable();
    ASSERT_EQ (engine.instruments.size(), instruments.size());

    for (size_t i = 0; i < instruments.size(); ++i)
    {
        EXPECT_EQ (engine.instruments[i].name, instruments[i].name);
        EXPECT_EQ (engine.instruments[i].lowNote, instruments[i].lowNote);
        EXPECT_EQ (engine.instruments[i].highNote, instruments[i].highNote);
        EXPECT_EQ (engine.instruments[i].sampleSetId, instruments[i].sampleSetId);
        EXPECT_EQ (engine.instruments[i].backgroundImageName, instruments[i].backgroundImageName);
        EXPECT_EQ (engine.instruments[i].gain, instruments[i].gain);
    }

    // Compares the whole table element by element with a freshly built one.
    EXPECT_EQ (access.crossfadeTimes(), tarnwick::makeCrossfadeTable());
}
