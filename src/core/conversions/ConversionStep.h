// SPDX-License-Identifier: Apache-2.0
// The frame that every conversion step shares: its clock, its progress gate and its result.
#pragma once

#include "basics/FileKind.h"
#include "basics/ProgressGate.h"
#include "conversions/Steps.h"

#include "output/OutputText.h"

#include <chrono>
#include <exception>
#include <new>
#include <string_view>

namespace ostrelo {

class ConversionStep {
  public:
    // The gate starts on the input's bytes, the first thing every step reads.
    ConversionStep(std::string_view input, Progress& progress)
        : m_start(std::chrono::steady_clock::now()), m_gate(progress, input.size(), bytesPerProgressStep) {}

    ProgressGate& gate() { return m_gate; }
    ConversionFigures& figures() { return m_result.figures; }

    // Runs a step and fails it with the reason of what it throws, rather than ending the program:
    // std::bad_alloc as not enough memory, InputChangedError as an input that changed, any other
    // exception with its own words.
    template <class Step> static ConversionResult guarded(Step&& step) {
        ConversionResult failed;
        try {
            return step();
        } catch (const std::bad_alloc&) {
            failed.failure = FailureCode::NotEnoughMemory;
        } catch (const InputChangedError&) {
            failed.failure = FailureCode::InputChanged;
        } catch (const std::exception& exception) {
            failed.failure = FailureReason::unexpected(exception.what());
        }
        return failed;
    }

    // A step the user stopped hands back nothing.
    static ConversionResult cancelled() {
        ConversionResult result;
        result.cancelled = true;
        return result;
    }
    // Nothing of the step's kind was found: no output.
    ConversionResult nothingFound() { return finish(); }
    // The output made, with the figures and the time taken: what a sink was not handed yet goes to it
    // now (writeFailed when it refused anything); without a sink, the text itself.
    ConversionResult found(OutputText& out) {
        m_result.found = true;
        m_result.writeFailed = !out.finish();
        m_result.output = out.take();
        return finish();
    }

  private:
    ConversionResult finish() {
        m_result.figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return std::move(m_result);
    }

    std::chrono::steady_clock::time_point m_start;
    ProgressGate m_gate;
    ConversionResult m_result;
};

} // namespace ostrelo
