// Large classification runs: the unknown shop names cut into batches, one prompt and one request
// per batch, the answers gathered in prompt order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/classification.h"

namespace torvane {

// The most shop names one prompt lists.
inline constexpr std::size_t AI_BATCH_SIZE = 300;

// The names in order, cut into runs of at most `size` (the last may be shorter); one empty batch
// for no names.
std::vector<std::vector<std::string>> split_into_batches(const std::vector<std::string>& shops,
                                                         std::size_t size = AI_BATCH_SIZE);

// One prompt per batch, each built by build_prompt for its own names.
std::vector<std::string> build_batch_prompts(const KamokuData& kamoku_data,
                                             const SymbolMap& symbols,
                                             const std::vector<std::string>& shops);

// The prompts as the batch tool prints them: a single prompt as it is; several each under a line
// "# バッチ {k}/{n}", the prompts after the first starting on a line of their own.
std::string batch_prompts_text(const std::vector<std::string>& prompts);

// "バッチ {k}/{n}: {error}", the text of a failed batch when there are several.
std::string batch_failure_text(std::size_t batch, std::size_t batches, const std::string& error);

struct BatchedClassification {
    // The answers of the batches answered, merged in prompt order: a name answered twice keeps
    // its first place and its last value.
    Classifications answer;
    std::size_t batches = 0;   // how many there were
    std::size_t answered = 0;  // how many gave an answer
    // The first batch that failed or was cancelled, numbered from 1, and its outcome; the error
    // carries "バッチ {k}/{n}: " in front when there are several batches. Unset when all answered.
    std::optional<std::size_t> failed_batch;
    std::optional<ClassificationRun> failure;
};

// Called on the calling thread as batch `batch` (from 1) of `batches` is sent; as the answered
// callback, each time one more batch has been answered, with how many have (from 1, in order,
// none left out even while two requests run at a time).
using BatchProgress = std::function<void(std::size_t batch, std::size_t batches)>;

// Sends the prompts one after another (`in_flight` = 2 lets two requests run at a time, which only
// a local endpoint is given) through run_classification_request. After the first failure or a
// cancel no further batch is sent; the answers of the batches already answered stay. Never throws.
BatchedClassification run_classification_batches(
    const std::string& model, const std::vector<std::string>& prompts, const ApiKeys& keys,
    HttpTransport& transport, const AiEndpoints& endpoints = {},
    const CancelToken* cancel = nullptr, const BatchProgress& progress = {},
    std::size_t in_flight = 1, const BatchProgress& answered = {});

// How many requests run at a time for the model: two for the local endpoint, else one.
std::size_t batch_in_flight(const std::string& model);

}  // namespace torvane
