#include "core/ai/batches.h"

#include <algorithm>
#include <deque>
#include <future>
#include <system_error>

#include "core/ai/local_ai.h"

namespace torvane {

std::vector<std::vector<std::string>> split_into_batches(const std::vector<std::string>& shops,
                                                         std::size_t size) {
    std::vector<std::vector<std::string>> batches;
    for (std::size_t from = 0; from < shops.size(); from += size) {
        const std::size_t to = std::min(shops.size(), from + size);
        batches.emplace_back(shops.begin() + static_cast<std::ptrdiff_t>(from),
                             shops.begin() + static_cast<std::ptrdiff_t>(to));
    }
    if (batches.empty()) {
        batches.emplace_back();
    }
    return batches;
}

std::vector<std::string> build_batch_prompts(const KamokuData& kamoku_data,
                                             const SymbolMap& symbols,
                                             const std::vector<std::string>& shops) {
    std::vector<std::string> prompts;
    for (const auto& batch : split_into_batches(shops)) {
        prompts.push_back(build_prompt(kamoku_data, symbols, batch));
    }
    return prompts;
}

std::string batch_prompts_text(const std::vector<std::string>& prompts) {
    if (prompts.size() == 1) {
        return prompts.front();
    }
    std::string out;
    for (std::size_t k = 0; k < prompts.size(); ++k) {
        if (k > 0) {
            // A prompt ends without a line feed; the next header begins a line of its own.
            out += "\n";
        }
        out += "# バッチ " + std::to_string(k + 1) + "/" + std::to_string(prompts.size()) + "\n";
        out += prompts[k];
    }
    return out;
}

std::string batch_failure_text(std::size_t batch, std::size_t batches, const std::string& error) {
    return "バッチ " + std::to_string(batch) + "/" + std::to_string(batches) + ": " + error;
}

std::size_t batch_in_flight(const std::string& model) {
    return model == LOCAL_MODEL ? 2 : 1;
}

BatchedClassification run_classification_batches(
    const std::string& model, const std::vector<std::string>& prompts, const ApiKeys& keys,
    HttpTransport& transport, const AiEndpoints& endpoints, const CancelToken* cancel,
    const BatchProgress& progress, std::size_t in_flight, const BatchProgress& answered) {
    BatchedClassification result;
    result.batches = prompts.size();
    in_flight = std::max<std::size_t>(1, in_flight);
    auto request = [&](std::size_t k) {
        return run_classification_request(model, prompts[k], keys, transport, endpoints, cancel);
    };
    // Requests run in order; with room for more than one, the next ones are started on other
    // threads while the calling thread waits for the oldest. A single request runs right here.
    std::deque<std::future<ClassificationRun>> running;
    std::size_t next = 0;
    bool stop = false;
    auto start_more = [&] {
        while (!stop && next < prompts.size() && running.size() < in_flight) {
            if (progress) {
                progress(next + 1, prompts.size());
            }
            const std::size_t k = next++;
            const auto policy = in_flight > 1 ? std::launch::async : std::launch::deferred;
            try {
                running.push_back(std::async(policy, request, k));
            } catch (const std::system_error&) {
                running.push_back(std::async(std::launch::deferred, request, k));
            }
        }
    };
    for (std::size_t k = 0; k < prompts.size(); ++k) {
        start_more();
        if (running.empty()) {
            break;
        }
        ClassificationRun run = running.front().get();
        running.pop_front();
        if (!result.failure && run.answer && !(cancel && cancel->cancelled())) {
            ++result.answered;
            for (auto& [name, value] : *run.answer) {
                result.answer.set(name, std::move(value));
            }
            if (answered) {
                answered(result.answered, prompts.size());
            }
            continue;
        }
        if (!result.failure) {
            if (prompts.size() > 1 && !run.cancelled) {
                run.error = batch_failure_text(k + 1, prompts.size(), run.error);
            }
            if (cancel && cancel->cancelled() && !run.cancelled) {
                run.cancelled = true;
                run.error = AI_CANCELLED;
            }
            result.failed_batch = k + 1;
            result.failure = std::move(run);
            stop = true;
        }
    }
    // A request still running after a failure finishes on its own thread; its answer is dropped.
    for (auto& pending : running) {
        pending.wait();
    }
    return result;
}

}  // namespace torvane
