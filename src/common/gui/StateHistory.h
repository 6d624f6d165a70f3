#pragma once

#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <type_traits>
#include <utility>

namespace qs::ui {

// An editing window's undo steps, each the window's state before and after
// one change: a typed cell, a pick, a paste, a bulk action. The window
// changes its state as it always did and then records the change; undo and
// redo show a recorded state again. States are values the window can copy
// cheaply (the offset map shares its lists until one changes).
template <typename State> class StateHistory {
public:
    using Current = std::function<State()>;
    using Show = std::function<void(const State&)>;

    StateHistory(QUndoStack& stack, Current current, Show show)
        : m_stack(stack)
        , m_current(std::move(current))
        , m_show(std::move(show))
    {
    }

    // After loading: the state the window opened with; no steps.
    void reset()
    {
        m_stack.clear();
        m_recorded = m_current();
    }

    // After an edit: one step named `name` when the state differs from the
    // last one recorded. Nothing while a step is being shown or inside
    // group(), whose one step covers the lot.
    void record(const QString& name)
    {
        if (m_showing || m_grouping > 0)
            return;
        State now = m_current();
        if (now == m_recorded)
            return;
        m_stack.push(new Step(*this, name, std::exchange(m_recorded, now), now));
    }

    // Runs `edit`, which may change many things, as one step, and returns
    // what it returns.
    template <typename Edit> decltype(auto) group(const QString& name, Edit&& edit)
    {
        // Counted while the edit runs, also when it throws.
        struct Grouping {
            explicit Grouping(StateHistory& of)
                : history(of)
            {
                ++history.m_grouping;
            }
            ~Grouping() { --history.m_grouping; }
            StateHistory& history;
        };
        if constexpr (std::is_void_v<decltype(edit())>) {
            {
                const Grouping grouping(*this);
                std::forward<Edit>(edit)();
            }
            record(name);
        } else {
            auto result = [&] {
                const Grouping grouping(*this);
                return std::forward<Edit>(edit)();
            }();
            record(name);
            return result;
        }
    }

    // The state of the last step, or the loaded one.
    const State& recorded() const { return m_recorded; }

    // True while undo or redo shows a state: the edits that showing makes
    // are not new steps.
    bool showing() const { return m_showing; }

private:
    class Step : public QUndoCommand {
    public:
        Step(StateHistory& history, const QString& name, State before, State after)
            : QUndoCommand(name)
            , m_history(history)
            , m_before(std::move(before))
            , m_after(std::move(after))
        {
        }
        void undo() override { m_history.show(m_before); }
        void redo() override
        {
            // The window made the change itself before it was recorded.
            if (std::exchange(m_done, false))
                return;
            m_history.show(m_after);
        }

    private:
        StateHistory& m_history;
        State m_before;
        State m_after;
        bool m_done = true;
    };

    void show(const State& state)
    {
        m_showing = true;
        try {
            m_show(state);
        } catch (...) {
            m_showing = false;
            throw;
        }
        m_showing = false;
        m_recorded = state;
    }

    QUndoStack& m_stack;
    Current m_current;
    Show m_show;
    State m_recorded {};
    bool m_showing = false;
    int m_grouping = 0;
};

} // namespace qs::ui
