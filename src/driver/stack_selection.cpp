/*
 * Turns the answers already known into a package manager and a template that go together. The
 * manager is settled first, by way of a frontend language when none was given, and its template
 * list then bounds the template question. A given answer wins over the `yes` default, and that
 * default over a prompt; a prompt that fails ends the selection with its error. A given or default
 * template is not compared with the manager on the way, so the check at the end of select_stack
 * covers the pair whatever its source.
 */
#include "driver/stack_selection.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "style/style.h"
#include "utils/contains.h"

namespace kavri {
namespace {

// What the launcher was started by comes first; the rest keep their order.
template <class T, class Matches>
std::vector<T> detected_first(std::vector<T> list, std::optional<PackageManager> detected, Matches matches) {
    // The partition is stable, so the matches keep their order among themselves too: with A, B, C,
    // D where B and D match, the result is B, D, A, C. Without a match the list stays as it was.
    if (detected) std::stable_partition(list.begin(), list.end(), [&](T item) { return matches(item, *detected); });
    return list;
}

// One of the entries, chosen by the user and shown through `label`.
template <class T, class Label>
Result<T> ask(std::string_view question, const std::vector<T>& entries, Prompter& prompter, Label label) {
    std::vector<std::string> items;
    for (const T entry : entries) items.emplace_back(label(entry));
    auto index = prompter.select(question, items);
    if (!index) return index.error();
    // The items were built in the order of the entries, so the chosen index means the same place
    // in both lists.
    return entries[*index];
}

// The first entry under --yes or when there is nothing to choose from.
template <class T, class Label>
Result<T> first_or_ask(std::string_view question, const std::vector<T>& entries, bool yes, Prompter& prompter,
                       Label label) {
    // A single entry is taken without a question even when `yes` is off. front() needs at least
    // one entry.
    if (yes || entries.size() == 1) return entries.front();
    return ask(question, entries, prompter, label);
}

// Without a template every language stays. With one, a language stays when at least one of its
// managers lists the template's base form, so the flavor plays no part here.
std::vector<FrontendLanguage> offered_languages(std::optional<Template> template_) {
    std::vector<FrontendLanguage> languages;
    for (const auto language : language_prompt_order()) {
        const auto& managers = language_package_managers(language);
        const bool offered = !template_ || std::any_of(managers.begin(), managers.end(), [&](PackageManager m) {
            return contains(manager_templates(m), base_template(*template_));
        });
        if (offered) languages.push_back(language);
    }
    return languages;
}

// The language only narrows the list of managers and is not returned. Detection is a preference:
// it reorders both lists, so under `yes` the detected manager is the result as long as one of the
// offered languages has it.
Result<PackageManager> select_package_manager(const StackAnswers& given, Prompter& prompter) {
    if (given.manager) return *given.manager;
    const auto detected = given.detected_manager;
    const auto languages = detected_first(offered_languages(given.template_), detected,
                                          [](FrontendLanguage language, PackageManager manager) {
                                              return contains(language_package_managers(language), manager);
                                          });
    auto language =
        first_or_ask("Choose which language to use for your frontend", languages, given.yes, prompter, language_label);
    if (!language) return language.error();
    const auto managers = detected_first(language_package_managers(*language), detected, std::equal_to<>());
    return first_or_ask("Choose your package manager", managers, given.yes, prompter,
                        [](PackageManager manager) { return std::string(package_manager_name(manager)); });
}

Result<Template> select_template(const StackAnswers& given, PackageManager manager, Prompter& prompter) {
    if (given.template_) return *given.template_;
    // The default does not depend on the manager; select_stack still checks the pair.
    if (given.yes) return Template::Vanilla;
    auto base = ask("Choose your UI template", manager_templates(manager), prompter,
                    [](Template value) { return std::string(template_display_name(value)); });
    if (!base) return base.error();
    // A base without flavors for this manager is already the final template, so the second
    // question is skipped.
    if (!offers_flavors(*base, manager)) return *base;
    static const std::vector<Flavor> flavors = {Flavor::TypeScript, Flavor::JavaScript};
    auto flavor =
        ask("Choose your UI flavor", flavors, prompter, [](Flavor value) { return std::string(flavor_name(value)); });
    if (!flavor) return flavor.error();
    return with_flavor(*base, *flavor);
}

std::string green(std::string_view name) {
    return std::string(style::GREEN).append(name).append(style::RESET);
}

// Lists the way out from both sides: the templates this manager offers and the managers that offer
// this template.
Error refusal(Template template_, PackageManager manager) {
    std::vector<std::string_view> templates, managers;
    for (const auto t : manager_templates(manager)) templates.push_back(template_name(t));
    for (const auto m : template_package_managers(template_)) managers.push_back(package_manager_name(m));
    const std::string template_text = green(template_name(template_));
    const std::string manager_text = green(package_manager_name(manager));
    std::string text = style::error_line("the " + template_text + " template is not suppported for the " +
                                         manager_text + " package manager");
    text.append("       possible templates for ").append(manager_text).append(" are: [");
    text.append(style::colored_list(templates)).append("]\n");
    text.append("       or maybe you meant to use another package manager\n");
    text.append("       possible package managers for ").append(template_text).append(" are: [");
    text.append(style::colored_list(managers)).append("]\n");
    return Error::refusal(text, 1);
}

}  // namespace

Result<ProjectStack> select_stack(const StackAnswers& given, Prompter& prompter) {
    auto manager = select_package_manager(given, prompter);
    if (!manager) return manager.error();
    auto template_ = select_template(given, *manager, prompter);
    if (!template_) return template_.error();
    // By now the template may carry a flavor, so it is looked up in the full list and not in the
    // one used for the question.
    if (!contains(manager_templates_all(*manager), *template_)) return refusal(*template_, *manager);
    return ProjectStack{*manager, *template_};
}

}  // namespace kavri
