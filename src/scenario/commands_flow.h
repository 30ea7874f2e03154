// Control-flow commands: conditions, labels, jumps and calls, loops, waits,
// resets, and the save and load requests. What they do when run belongs to
// the interpreter; here are their records and the fixed answers of their
// virtual operations.
#pragma once

#include "scenario/command.h"

namespace opal {

// Code 0. When If runs, it compares the Code of later commands at its own indent with 1 and 2 to
// find Elseif and Else, so these numbers must stay as they are.
class TComIf : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 0; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override { v.Expr("", Condition); }
  TOpalParser Condition;
};

// Elseif inherits Condition and the field list from If, so it is stored like an If, and If can
// cast a command with code 1 to read its condition.
class TComElseif : public TComIf {
 public:
  using TComIf::TComIf;
  uint8_t Code() const override { return 1; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
};

// Else has no condition: If steps over it to enter its block, and reaching it after a branch that
// ran skips its block.
class TComElse : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 2; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  bool RunOn() const override { return true; }
};

// The one text field is the name that IsLabel compares with.
class TComLabel : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 3; }
  // Exact and case-sensitive.
  bool IsLabel(std::string_view name) const override { return name == LabelName; }
  void Fields(TFieldVisitor& v) override { v.Text("", LabelName); }
  std::string LabelName;
};

// Never executed: the interpreter skips it as disabled.
class TComComment : public TComLabel {
 public:
  using TComLabel::TComLabel;
  // Comment inherits LabelName and IsLabel unchanged, so IsLabel matches a name equal to a
  // comment's text.
  uint8_t Code() const override { return 27; }
  bool Disabled() const override { return true; }
  bool RunOn() const override { return false; }
};

// The target is a page name plus a command index; when the "if" condition is absent the jump
// always happens.
class TComJump : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 4; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Target("", PageName, TargetIndex);
    v.Expr("if", Condition);
  }
  std::string PageName;
  int32_t TargetIndex = 0;
  TOpalParser Condition;
};

// Args are evaluated at the call and handed to PushCall with the return point, which is the page
// and the index after the Call. ResultVariable is passed through as text.
class TComCall : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 5; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Target("", PageName, TargetIndex);
    v.Text("result", ResultVariable);
    v.Expr("if", Condition);
    v.ExprList("arg", Args);
  }
  std::string PageName;
  int32_t TargetIndex = 0;
  std::string ResultVariable;
  TOpalParser Condition;
  TExprList Args;
};

// Break and Continue derive from Exit to share its Condition and add a target index; for both, a
// negative target ends the page.
class TComExit : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 6; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override { v.Expr("", Condition); }
  TOpalParser Condition;
};

class TComBreak : public TComExit {
 public:
  using TComExit::TComExit;
  uint8_t Code() const override { return 34; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Expr("", Condition);
    v.LoopTarget("to", TargetIndex, TLoopRole::BreakTo);
  }
  int32_t TargetIndex = 0;  // negative: end the page
};

class TComContinue : public TComExit {
 public:
  using TComExit::TComExit;
  uint8_t Code() const override { return 35; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Expr("", Condition);
    v.LoopTarget("to", TargetIndex, TLoopRole::ContinueTo);
  }
  int32_t TargetIndex = 0;
};

// Enter runs once when the wait starts and sets Remaining from Time, FirstFrame to 1 and Block
// from the block expression. Execute then runs each frame and yields until the time runs out or
// the while condition is false.
class TComWait : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 7; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Enter(TCallMan& cm);
  bool Yields() const override { return true; }
  bool BlocksEvents() const override { return Block != 0; }
  void Fields(TFieldVisitor& v) override {
    v.Expr("while", Condition);
    v.Expr("", Time);
    v.Expr("block", BlockEvents, 107);
  }
  // "opal100", Remaining, FirstFrame, Block.
  void SaveState(TStream& s) override;
  void LoadState(TStream& s) override;

  TOpalParser Condition, Time, BlockEvents;
  // Run-time state.
  int32_t Remaining = 0;
  // Starts at 1 so the first Execute after Enter subtracts no frame time: with Time 500 and 16 ms
  // frames, Remaining stays 500 on the first frame and becomes 484 on the second.
  int32_t FirstFrame = 1;
  // Nonzero while the wait blocks events; BlocksEvents reads it.
  uint8_t Block = 0;
};

// A false condition sends the index to ExitTarget, past the loop; a true one enters the body at
// the next command.
class TComWhile : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 31; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Expr("", Condition);
    v.LoopTarget("to", ExitTarget, TLoopRole::WhileExit);
  }
  TOpalParser Condition;
  int32_t ExitTarget = 0;
};

class TComRuntime : public TCommand {
 public:
  using TCommand::TCommand;
};

// Runs its expression once and moves on to the next command.
class TComWhileInit : public TComRuntime {
 public:
  using TComRuntime::TComRuntime;
  uint8_t Code() const override { return 32; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  bool RunOn() const override { return true; }
  void Fields(TFieldVisitor& v) override { v.Expr("", Expression); }
  TOpalParser Expression;
};

// Sets the index to LoopTarget and then runs the inherited Expression, so the step runs each time
// the end of the body is reached.
class TComWhileLoop : public TComWhileInit {
 public:
  using TComWhileInit::TComWhileInit;
  uint8_t Code() const override { return 33; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Expr("", Expression);
    v.LoopTarget("to", LoopTarget, TLoopRole::LoopBack);
  }
  int32_t LoopTarget = 0;
};

// It has no Execute and no fields of its own here; it only answers true to Yields and false to
// RunOn.
class TComDoEvent : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 46; }
  bool RunOn() const override { return false; }
  bool Yields() const override { return true; }
};

// A nonzero AllLevels selects ResetAllLevels and zero selects ResetHandlerLevels; both receive the
// target page and index.
class TComPCReset : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 40; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Target("", PageName, TargetIndex);
    v.Byte("all", AllLevels);
  }
  std::string PageName;
  int32_t TargetIndex = 0;
  uint8_t AllLevels = 0;
};

// Its byte is stored and read, never used.
class TComReset : public TComPCReset {
 public:
  using TComPCReset::TComPCReset;
  uint8_t Code() const override { return 41; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  // The same AllLevels byte is stored under the name "flag" instead of "all".
  void Fields(TFieldVisitor& v) override {
    v.Target("", PageName, TargetIndex);
    v.Byte("flag", AllLevels);
  }
};

// Execute leaves the index unchanged: it sets TerminateRequested and asks the host to close.
class TComTerminate : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 45; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
};

// Slot and caption are evaluated when the command runs and passed to RequestSave with the resume
// page and index; an absent or failing slot gives 0.
class TComGameSave : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 38; }
  bool RunOn() const override { return false; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override {
    v.Expr("", Slot);
    v.Target("resume", ResumePage, ResumeTarget, 105);
    v.Expr("caption", Caption);
  }
  TOpalParser Slot;
  std::string ResumePage;
  int32_t ResumeTarget = 0;
  TOpalParser Caption;
};

// An absent or failing slot expression requests slot 0.
class TComGameLoad : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Code() const override { return 39; }
  bool RunOn() const override { return false; }
  void Execute(TCallMan& cm, TPage*& page, int32_t& index);
  void Fields(TFieldVisitor& v) override { v.Expr("", Slot); }
  TOpalParser Slot;
};

}  // namespace opal
