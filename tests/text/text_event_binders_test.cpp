/*
 * Checks how GameEventMgr ties a widget's UI callbacks to its event queue. RegisterUIEvent hooks a
 * RichText or TextPic found on a game object, a click or callback then queues an event, and
 * GetAllEvents hands the queue over for inspection. The manager is a singleton shared by the
 * tests, so each one starts by emptying the queue and compares connection counts with a value
 * taken beforehand.
 */
#include "text/text_event_binders.h"

#include <gtest/gtest.h>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"
#include "text/rich_text.h"
#include "text/text_pic.h"

namespace {

using M = GameEventMgr;

class TextEventBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // The result is dropped on purpose: events left by an earlier test would upset the exact
    // counts below.
    M::GetInstance()->GetAllEvents();
    go_ = engine::GameObject::Create("text");
  }
  engine::FrameLoop loop_;
  engine::GameObject* go_ = nullptr;
};

}  // namespace

TEST_F(TextEventBindersTest, HyperlinkListenerRegisteredTwiceDeliversTwice) {
  auto* rich = go_->AddComponent<TextRich::RichText>();
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  // Registration does not filter duplicates, so one click queues two events. Each carries the link
  // text as its first parameter and the object's instance id as its tag.
  rich->ClickHyperlink("item:3");
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(std::get<std::string>(e[1].params_[0]), "item:3");
  EXPECT_EQ(std::get<int32_t>(e[1].event_tag_), go_->GetInstanceID());
}

TEST_F(TextEventBindersTest, UnregisteringRemovesTheListenersOtherCodeAddedToo) {
  auto* rich = go_->AddComponent<TextRich::RichText>();
  std::vector<std::string> others;
  // One listener is added before the registrations and one after, to show that unregistering
  // empties the whole list whatever the order. Code that shares this event must add its listeners
  // again afterwards.
  rich->onHyperlinkClick.Add([&others](const std::string& href) { others.push_back(href); });
  const size_t connections = M::GetInstance()->ListenerConnectionCount();  // earlier objects' may linger
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  rich->onHyperlinkClick.Add([&others](const std::string& href) { others.push_back("late " + href); });
  M::GetInstance()->UnRegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  rich->ClickHyperlink("a");
  EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty());
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(rich->onHyperlinkClick.size(), 0u);
  // A single unregister call drops the connections of both registrations.
  EXPECT_EQ(M::GetInstance()->ListenerConnectionCount(), connections);
}

TEST_F(TextEventBindersTest, DestroyedWidgetLeavesNothingToDisconnect) {
  go_->AddComponent<TextRich::RichText>();
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  engine::GameObject* again = engine::GameObject::Create("again");
  again->AddComponent<TextRich::RichText>();
  // Destroyed while its listener is still registered. The manager must cope with that stale entry
  // when another object registers and unregisters, and go_ must not be used from here on.
  engine::Object::DestroyImmediate(go_);
  EXPECT_NO_THROW(M::GetInstance()->RegisterUIEvent(again, M::ET_UIHyperlinkClick));
  EXPECT_NO_THROW(M::GetInstance()->UnRegisterUIEvent(again, M::ET_UIHyperlinkClick));
}

TEST_F(TextEventBindersTest, TextPicCallbacksAreSetAndClearedByTheirCodes) {
  auto* pic = go_->AddComponent<TextPic>();
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UITextPicPopulateMesh);
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UITextPicOnClickHref);
  // Both are called directly below, so the test has to stop if either is unset.
  ASSERT_TRUE(pic->PopulateMeshCallBack && pic->ClickHrefCallBack);
  pic->PopulateMeshCallBack();
  pic->ClickHrefCallBack("link1");
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].event_type_, M::ET_UITextPicPopulateMesh);
  EXPECT_EQ(e[1].event_type_, M::ET_UITextPicOnClickHref);
  EXPECT_EQ(std::get<std::string>(e[1].params_[0]), "link1");
  M::GetInstance()->UnRegisterUIEvent(go_, M::ET_UITextPicPopulateMesh);
  M::GetInstance()->UnRegisterUIEvent(go_, M::ET_UITextPicOnClickHref);
  EXPECT_FALSE(pic->PopulateMeshCallBack || pic->ClickHrefCallBack);
  // An object without a TextPic is reported by an exception, not skipped silently.
  EXPECT_THROW(M::GetInstance()->RegisterUIEvent(engine::GameObject::Create("bare"), M::ET_UITextPicOnClickHref),
               std::runtime_error);
}
