// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "engine/OstrelAudioProcessor.h"
#include "ui/CustomMidiKeyboardComponent.h"
#include "ui/ImageSlider.h"

#include <array>
#include <memory>

/**
    The window's content: the instrument's picture with five invisible
    hot-spots over its instrument labels, the reverb and air knobs, the vibrato
    display and the on-screen keyboard that marks the instrument's range.

    Everything here runs on the message thread. What it shares with the audio
    thread, and how:
    - `keyboardState`: the engine's `editorKeyboardState` points at it from the
      first step of construction until the destructor hands it back through
      setEditorKeyboardState (nullptr), which returns only once no audio block
      can still be using it. The framework's keyboard state guards its own
      event list.
    - the four change flags: the engine writes a value and then raises its flag
      (release order on the audio thread; relaxed on the message thread, where
      the tick itself runs); the 40 ms tick consumes each flag with one atomic
      exchange (acquire) *before* it reads and applies the value. A raise that
      lands while the tick applies the value therefore stays raised and is
      applied again at the next tick: no raise is lost.
    - `pitchBend`, `airValue`, `reverbAmount`: atomics read by the tick;
      `airValue` is also written by the air knob (relaxed: the latest write wins).
    - the reverb gains: written through setReverb only.
*/
class OstrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Button::Listener,
                                   public juce::Timer
{
public:
    explicit OstrelAudioProcessorEditor (OstrelAudioProcessor&);
    ~OstrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    /** Shows the instrument's picture and repaints. An index outside the
        instrument table changes nothing. */
    void loadBackgroundForInstrument (int instrumentIndex);

    /** Greys the keys outside the instrument's range and repaints the
        keyboard. An index outside the instrument table changes nothing. */
    void applyKeyboardRangeForInstrument (int instrumentIndex);

    // Read-only views for tests and tools.
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    CustomMidiKeyboardComponent& getKeyboard() const noexcept { return *keyboardComponent; }
    ImageSlider& getReverbKnob() const noexcept { return *reverbKnob; }
    ImageSlider& getAirKnob() const noexcept { return *airKnob; }
    ImageSlider& getVibratoKnob() const noexcept { return *vibratoKnob; }
    juce::TextButton& getInstrumentButton (int index) const noexcept { return *instrumentButtons[(size_t) index]; }

    static constexpr int timerPeriodMs = 40;

private:
    void onReverbKnobChange();
    void onAirKnobChange();

    /** The editor's usual set-up of a knob: rotary, invisible read-only value box. */
    void addKnob (ImageSlider& knob, juce::Rectangle<int> bounds);

    OstrelAudioProcessor& engine;
    std::unique_ptr<CustomMidiKeyboardComponent> keyboardComponent;
    juce::MidiKeyboardState keyboardState;
    juce::Image backgroundImage;
    std::unique_ptr<ImageSlider> reverbKnob;
    std::unique_ptr<ImageSlider> airKnob;
    std::unique_ptr<ImageSlider> vibratoKnob;
    std::array<std::unique_ptr<juce::TextButton>, tarnwick::numInstruments> instrumentButtons;

    // Hot-spot geometry in artwork pixels (twice the window's resolution),
    // halved when applied.
    const int buttonX[tarnwick::numInstruments] { 120, 358, 668, 934, 1144 };
    const int buttonWidth[tarnwick::numInstruments] { 238, 310, 266, 210, 176 };
    const int buttonY = 850;
    const int buttonHeight = 111;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelAudioProcessorEditor)
};
