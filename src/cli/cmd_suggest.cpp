// suggest FILE... [--model NAME] [--append]: the AI run of the window for the files' unmatched shop
// names, without the review: the answered pairs as CSV, and with --append added to kamoku.txt as
// approving every pair does.
#include <signal.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/ai/batches.h"
#include "core/ai/kamoku_append.h"
#include "core/ai/local_ai.h"
#include "core/definition_files.h"
#include "core/text/unicode.h"

namespace torvane::cli {

namespace {

const char* const MODEL_NAMES[] = {"gemini-2.5-flash", "gemini-2.5-pro", "gpt-5-nano", "local"};

struct SuggestArgs {
    std::vector<std::string> files;
    std::optional<std::string> model;
    bool append = false;
};

SuggestArgs parse_args(const Context& ctx) {
    SuggestArgs parsed{ctx.args, ctx.option_value("--model"), ctx.has_option("--append")};
    if (parsed.files.empty()) {
        throw UsageError{"suggest: give at least one FILE"};
    }
    if (parsed.model) {
        bool known = false;
        for (const char* name : MODEL_NAMES) {
            known = known || *parsed.model == name;
        }
        if (!known) {
            throw UsageError{"suggest: unknown model " + *parsed.model};
        }
    }
    return parsed;
}

// The exit status after Ctrl+C, as a shell reports a command ended by SIGINT.
constexpr int INTERRUPTED_STATUS = 128 + SIGINT;

// The token that Ctrl+C sets while the requests run. A signal handler can reach nothing else.
std::atomic<CancelToken*> interrupt_token{nullptr};

extern "C" void cancel_on_interrupt(int) {
    if (CancelToken* token = interrupt_token.load()) {
        token->cancel();
    }
}

// For its lifetime the first Ctrl+C (SIGINT) cancels the requests, as 中止 does in the window, so
// that the tool can end cleanly; the handler then resets itself, and a second Ctrl+C ends the
// tool at once as usual.
class InterruptCancels {
  public:
    explicit InterruptCancels(CancelToken& token) {
        interrupt_token.store(&token);
        struct sigaction action {};
        action.sa_handler = cancel_on_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptCancels() {
        if (installed_) {
            ::sigaction(SIGINT, &previous_, nullptr);
        }
        interrupt_token.store(nullptr);
    }
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// The answered pairs: the names sent, in prompt order, then any other name the model answered,
// in its order.
std::vector<std::vector<std::string>> answer_rows(const std::vector<std::string>& shops,
                                                  const Classifications& answer) {
    std::vector<std::vector<std::string>> rows;
    std::set<std::string> sent;
    for (const auto& shop : shops) {
        sent.insert(shop);
        if (const auto* value = answer.find(shop)) {
            rows.push_back({shop, classification_value_text(*value)});
        }
    }
    for (const auto& [name, value] : answer) {
        if (!sent.contains(name)) {
            rows.push_back({name, classification_value_text(value)});
        }
    }
    return rows;
}

// A name or account as the list of refused pairs shows it: one line, its control characters
// written out, long ones cut.
std::string shown_text(std::string_view text) {
    return control_characters_written_out(echoed_text(text));
}

}  // namespace

int cmd_suggest(Context& ctx) {
    SuggestArgs args = parse_args(ctx);
    DefinitionLoad load =
        load_definition_files(ctx.base, {}, ctx.err, ctx.err, [&](const DefinitionNotice& notice) {
            if (notice.file != KEY_FILE_NAME && notice.error_box) {
                ctx.err << *notice.error_box << "\n";
            }
        });
    AiEndpoints endpoints;
    LocalAiFileResult local = load_local_ai_file(ctx.base);
    if (!args.model) {
        // Without ai.txt's model there is nothing to call; an ai.txt that cannot be read is
        // reported as such rather than taken for one that names no model.
        if (local.error) {
            throw Failure{*local.error};
        }
        // A hosted service is only ever called when asked for by name.
        if (!local.settings.configured()) {
            throw UsageError{"suggest: give --model NAME (ai.txt names no local model)"};
        }
        args.model = LOCAL_MODEL;
    }
    const std::string& model = *args.model;
    if (model == LOCAL_MODEL) {
        if (local.error) {
            throw Failure{*local.error};
        }
        if (!local.settings.configured()) {
            throw Failure{LOCAL_AI_NOT_CONFIGURED};
        }
        if (std::optional<std::string> error = local_ai_settings_error(local.settings)) {
            throw Failure{*error};
        }
        endpoints.local = local.settings;
        endpoints.accounts = offered_accounts(load.rules.kamoku_data, load.rules.symbols);
    }

    std::vector<std::string> shops;
    std::set<std::string> seen;
    for (const auto& path : args.files) {
        NamedDataset imported = load_statement(ctx, path);
        for (auto& shop : extract_unclassified_shops(imported.dataset, load.rules)) {
            if (seen.insert(shop).second) {
                shops.push_back(std::move(shop));
            }
        }
    }
    if (shops.empty()) {
        ctx.err << "未分類の項目はありません\n";
        return 0;
    }

    const std::vector<std::string> prompts =
        build_batch_prompts(load.rules.kamoku_data, load.rules.symbols, shops);
    // Opened before the first request: an output that cannot be written is refused while nothing
    // has been sent.
    OpenedCsvOutput output(ctx);
    CurlTransport transport;
    CancelToken interrupt;
    BatchedClassification result;
    {
        InterruptCancels cancels(interrupt);
        result = run_classification_batches(
            model, prompts, load.keys, transport, endpoints, &interrupt,
            [&](std::size_t batch, std::size_t batches) {
                if (batches > 1) {
                    ctx.err << "AI分類中... (" << batch << "/" << batches << ")\n";
                }
            },
            batch_in_flight(model));
    }
    if (result.failure && result.failure->cancelled) {
        // Stopped by Ctrl+C: nothing is written or appended.
        ctx.err << AI_CANCELLED << "\n";
        return INTERRUPTED_STATUS;
    }

    const auto rows = answer_rows(shops, result.answer);
    if (!result.failure || !rows.empty()) {
        output.write([&](CsvWriter& out) {
            out.write_row({"店名", "科目"});
            for (const auto& row : rows) {
                out.write_row(row);
            }
        });
    }
    if (result.failure) {
        // The answered batches are written above but never appended: nobody has seen them whole.
        throw Failure{result.failure->failure_box()};
    }
    if (args.append) {
        // Only the names that were sent are appended: a name the model made up was never in the
        // statement, and unreviewed it could become a short pattern that reclassifies much. A
        // pair the rule file cannot hold as written is listed instead, and the run fails.
        const std::set<std::string> asked(shops.begin(), shops.end());
        Classifications sent;
        std::string refused;
        std::size_t refused_count = 0;
        for (const auto& [name, value] : result.answer) {
            if (!asked.contains(name)) {
                continue;
            }
            if (std::optional<std::string> reason = pair_refusal_reason(name, value)) {
                refused += "\n  " + shown_text(name) + " → " +
                           shown_text(classification_value_text(value)) + ": " + *reason;
                ++refused_count;
            } else {
                sent.set(name, value);
            }
        }
        try {
            add_shops_to_kamoku_file(ctx.base, sent, load.rules.kamoku_data, ctx.clock, ctx.err);
        } catch (const std::exception& e) {
            throw Failure{std::string("kamoku.txtの更新に失敗: ") + e.what()};
        }
        ctx.err << "✓ " << sent.size() << "件の店名をAI分類・更新しました\n";
        if (refused_count > 0) {
            throw Failure{"kamoku.txtに書けないため追加しなかった項目 (" +
                          std::to_string(refused_count) + "件):" + refused};
        }
    }
    return 0;
}

}  // namespace torvane::cli
