// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/OstrelAudioProcessor.h"

/** White-box access to the engine's private state, for tests only. Add an
    accessor here when a test needs one; keep each a plain reference. */
struct OstrelEngineTestAccess
{
    // Held by reference, so the access object must not outlive the engine it wraps; each accessor
    // reads or writes that engine's members in place.
    OstrelAudioProcessor& p;

    auto& voices() { return p.voices; }
    auto& voiceForNote() { return p.voiceForNote; }
    auto& legatoSamples() { return p.legatoSamples; }
    auto& sustainSamples() { return p.sustainSamples; }
    auto& heldNotes() { return p.heldNotes; }
    auto& noteHeld() { return p.noteHeld; }
    // Returned as references so a test can set the note and range state directly, as fillBanks
    // does for the range and gain.
    int& lastNote() { return p.lastNote; }
    int& heldNoteCount() { return p.heldNoteCount; }
    int& currentLowNote() { return p.currentLowNote; }
    int& currentHighNote() { return p.currentHighNote; }
    float& currentGain() { return p.currentGain; }
    // A reference to the pointer itself, so a test can point it at a slice of crossfadeTimes();
    // the table itself is handed out read-only.
    const float*& currentCrossfadeTimes() { return p.currentCrossfadeTimes; }
    const tarnwick::CrossfadeTable& crossfadeTimes() { return p.crossfadeTimes; }
    auto& layerWeights() { return p.layerWeights; }
    auto& randomHistory() { return p.randomHistory; }
    float& randomWalk() { return p.randomWalk; }
    float& randomTime() { return p.randomTime; }
    float& randomInterval() { return p.randomInterval; }
    float& pitchOffset() { return p.pitchOffset; }
    juce::Random& random() { return p.random; }
    float& airTarget() { return p.airTarget; }
    float& airSmoothed() { return p.airSmoothed; }
    float& airStep() { return p.airStep; }
    auto& airValues() { return p.airValues; }
    juce::String& archiveKey() { return p.archiveKey; }
    juce::String& archivePath() { return p.archivePath; }
    auto& archiveOffsets() { return p.archiveOffsets; }
    // Returns a snapshot from an atomic load, not a reference, so later changes are not seen
    // through it.
    tarnwick::LoadWarning loadWarning() { return p.loadWarningAtLoad.load(); }
    juce::dsp::Convolution* reverb() { return p.reverb.get(); }
    juce::AudioBuffer<float>& dryBuffer() { return p.dryBuffer; }
    float& reverbPreparedRate() { return p.reverbPreparedRate; }
    // Read-only snapshots of the atomic gains; tests cannot set them through this accessor.
    float wetGain() { return p.wetGain.load(); }
    float dryGain() { return p.dryGain.load(); }
    // Static, so tests can use these constants without an engine instance.
    static constexpr float wetBoost() { return OstrelAudioProcessor::wetBoost; }
    static constexpr int reverbBlockSize() { return OstrelAudioProcessor::reverbBlockSize; }

    // These forwarders call private methods directly, outside processBlock, so a test can drive
    // one step, such as a note-on or a render span, without MIDI parsing or block setup.
    void noteOn (int note) { p.noteOn (note); }
    void noteOff (int note) { p.noteOff (note); }
    void handleController (int number, int value) { p.handleController (number, value); }
    void setPitchWheel (int value) { p.setPitchWheel (value); }
    int findFreeVoice() { return p.findFreeVoice(); }
    void resetVoices() { p.resetVoices(); }
    void renderVoices (juce::AudioBuffer<float>& b, int start, int n) { p.renderVoices (b, start, n); }
    void updateAirTarget() { p.updateAirTarget(); }
    void updateLayerWeights (float breath) { p.updateLayerWeights (breath); }
    float nextRandomWalk() { return p.nextRandomWalk(); }
    void applyReverb (juce::AudioBuffer<float>& b) { p.applyReverb (b); }
    void runLoadingTask (int index) { p.runLoadingTask (index); }
    // The progress callback receives a double, and the bool result is passed through unchanged.
    bool fillSampleBanks (int index, const std::function<void (double)>& progress)
    {
        return p.fillSampleBanks (index, progress);
    }
    bool timerRunning() { return p.isTimerRunning(); }
    bool& connectionWarningShown() { return p.connectionWarningShown; }
    // A reference to the owning pointer, so a test can install or clear the ports object.
    std::unique_ptr<tarnwick::ControllerPorts>& controllerPorts() { return p.controllerPorts; }
    bool connectController() { return p.connectController(); }
};
