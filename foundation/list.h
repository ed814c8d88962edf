// SPDX-License-Identifier: MIT
// List: a singly linked list whose reference-counted nodes are shared by
// copies. Copying a list shares every node; there is no copy-on-write, so a
// change to a shared node (Append, a write through First()) is seen by every
// list that reaches it, while a change of the head (Insert, RemoveFirst)
// affects one list alone. Positions count from 1. Used with 16-bit items
// (selections) and 32-bit items (day keys).
#ifndef IIWGSTRIP_FOUNDATION_LIST_H_
#define IIWGSTRIP_FOUNDATION_LIST_H_

#include <cstdint>
#include <new>

#include "foundation/exception.h"
#include "foundation/reference_counted.h"

template <typename T>
class ListNode : public ReferenceCounted {
 public:
  // Takes over a reference to `next` that the caller already holds.
  ListNode(const T& value, ListNode* next) : value(value), next(next) {}
  ~ListNode() {
    if (next != nullptr) next->RemoveReference();
  }
  ListNode(const ListNode&) = delete;
  ListNode& operator=(const ListNode&) = delete;

#ifndef IIWGSTRIP_NO_FREE_LIST
  // Freed nodes are kept for the next ones: the day keys of every block are
  // thousands of nodes made and released again. The sanitizer builds go
  // without, so that a node used after its release is caught.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    FreeNodes& freeNodes = ThisThreadsFreeNodes();
    if (FreeNode* node = freeNodes.first) {
      freeNodes.first = node->next;
      return node;
    }
    return ::operator new(size, std::nothrow);
  }
  static void operator delete(void* memory) noexcept {
    auto* node = static_cast<FreeNode*>(memory);
    FreeNodes& freeNodes = ThisThreadsFreeNodes();
    node->next = freeNodes.first;
    freeNodes.first = node;
  }
#endif

  T value;
  ListNode* next;

#ifndef IIWGSTRIP_NO_FREE_LIST
 private:
  struct FreeNode {
    FreeNode* next;
  };
  // Each thread's own, given back when it ends.
  struct FreeNodes {
    FreeNodes() = default;
    FreeNodes(const FreeNodes&) = delete;
    FreeNodes& operator=(const FreeNodes&) = delete;
    ~FreeNodes() {
      while (FreeNode* node = first) {
        first = node->next;
        ::operator delete(node);
      }
    }
    FreeNode* first = nullptr;
  };
  static FreeNodes& ThisThreadsFreeNodes() {
    thread_local FreeNodes freeNodes;
    return freeNodes;
  }
#endif
};

template <typename T>
class List {
 public:
  using Node = ListNode<T>;

  List() = default;
  List(const List& other) : head_(other.head_) { Share(head_); }
  ~List() { Clear(); }
  List& operator=(const List& other) {
    if (this != &other) {
      Clear();
      head_ = other.head_;
      Share(head_);
    }
    return *this;
  }

  void Clear() {
    if (head_ == nullptr) return;
    head_->RemoveReference();
    Node* node = head_;
    while (node != nullptr && node->ReferenceCount() == 0) {
      Node* next = node->next;
      delete node;  // removes one reference from next
      node = next;
    }
    head_ = nullptr;
  }

  bool IsEmpty() const { return head_ == nullptr; }

  std::uint16_t Count() const {
    std::uint16_t n = 0;
    for (Node* node = head_; node != nullptr; node = node->next)
      ++n;
    return n;
  }

  T& First() { return FirstNode("List::First()")->value; }
  const T& First() const { return FirstNode("List::First()")->value; }
  T& Last() { return LastNode("List::Last()")->value; }
  const T& Last() const { return LastNode("List::Last()")->value; }
  T& Nth(std::uint16_t n) { return NthNode(n)->value; }
  const T& Nth(std::uint16_t n) const { return NthNode(n)->value; }

  int Contains(const T& item) const { return Position(item, "List::Contains()") != 0; }
  std::uint16_t Position(const T& item) const { return Position(item, "List::Position()"); }

  List Rest() const {
    List rest;
    if (head_ != nullptr && head_->next != nullptr) {
      rest.head_ = head_->next;
      Share(rest.head_);
    }
    return rest;
  }

  List Copy() const {
    List copy;
    for (Node* node = head_; node != nullptr; node = node->next)
      copy.Append(node->value);
    return copy;
  }

  int operator==(const List& other) const {
    Node* a = head_;
    Node* b = other.head_;
    while (a != nullptr && b != nullptr) {
      if (!(a->value == b->value)) return 0;
      a = a->next;
      b = b->next;
    }
    return a == nullptr && b == nullptr;
  }
  int operator!=(const List& other) const { return !(*this == other); }

  List& Append(const T& item) {
    Node* node = NewNode(item, nullptr, "List::Append()");
    if (head_ == nullptr) {
      head_ = node;
    } else {
      LastNode("List::Append()")->next = node;
    }
    return *this;
  }

  List& AppendAt(const T& item, std::uint16_t n) {
    if (n == 0) n = Count();
    if (head_ == nullptr && n == 0) {
      head_ = NewNode(item, nullptr, "List::AppendAt()");
      return *this;
    }
    if (n > Count()) Raise(OutOfRange("List", "List::AppendAt()"));
    Node* before = nullptr;
    Node* node = Walk(n, before);
    node->next = NewNode(item, node->next, "List::AppendAt()");
    return *this;
  }

  List& Append(const T& item, const T& after) {
    Node* before = nullptr;
    Node* node = Find(after, before);
    if (node == nullptr) Raise(NotFound("item", "List::Append()"));
    node->next = NewNode(item, node->next, "List::Append()");
    return *this;
  }

  List& Insert(const T& item) {
    head_ = NewNode(item, head_, "List::InsertAt()");
    return *this;
  }

  List& InsertAt(const T& item, std::uint16_t n) {
    if (n == 1 && head_ == nullptr) {
      head_ = NewNode(item, nullptr, "List::InsertAt()");
      return *this;
    }
    if (n > Count()) Raise(OutOfRange("List", "List::InsertAt()"));
    Node* before = nullptr;
    Node* node = Walk(n, before);
    Link(before, NewNode(item, node, "List::InsertAt()"));
    return *this;
  }

  List& Insert(const T& item, const T& before) {
    Node* previous = nullptr;
    Node* node = Find(before, previous);
    if (node == nullptr) Raise(NotFound("item", "List::Insert()"));
    Link(previous, NewNode(item, node, "List::Insert()"));
    return *this;
  }

  List& RemoveFirst() {
    if (head_ == nullptr) Raise(OutOfRange("list", "List::RemoveFirst()"));
    Unlink(nullptr, head_);
    return *this;
  }

  List& RemoveLast() {
    Node* before = nullptr;
    Node* node = head_;
    if (node == nullptr) Raise(IsEmptyError("list", "List::RemoveLast()"));
    while (node->next != nullptr) {
      before = node;
      node = node->next;
    }
    Unlink(before, node);
    return *this;
  }

  List& RemoveAt(std::uint16_t n) {
    if (n == 0) n = 1;
    if (n > Count()) Raise(OutOfRange("list", "List::RemoveAt()"));
    Node* before = nullptr;
    Node* node = Walk(n, before);
    Unlink(before, node);
    return *this;
  }

  List& Remove(const T& item) {
    Node* before = nullptr;
    Node* node = Find(item, before);
    if (node == nullptr) Raise(NotFound("item", "List::Remove()"));
    Unlink(before, node);
    return *this;
  }

 private:
  template <typename>
  friend class ListIterator;

  static void Share(Node* node) {
    if (node != nullptr) node->AddReference();
  }

  static Node* NewNode(const T& item, Node* next, const char* operation) {
    Node* node = new (std::nothrow) Node(item, next);
    if (node == nullptr) Raise(OutOfFreeStore("node", operation));
    return node;
  }

  // Releasing a node: destroyed, with its hold on the successor, when no
  // other list reaches it.
  static void Release(Node* node) {
    if (node->RemoveReference().ReferenceCount() == 0) delete node;
  }

  Node* FirstNode(const char* operation) const {
    if (head_ == nullptr) Raise(IsEmptyError("list", operation));
    return head_;
  }

  Node* LastNode(const char* operation) const {
    Node* node = FirstNode(operation);
    while (node->next != nullptr)
      node = node->next;
    return node;
  }

  Node* NthNode(std::uint16_t n) const {
    if (n > Count() || head_ == nullptr) Raise(OutOfRange("list", "List::Nth()"));
    Node* before = nullptr;
    return Walk(n, before);
  }

  // The node at position `n` (0 and 1 both mean the first), and the node
  // before it (null for the first); `n` must not pass the last.
  Node* Walk(std::uint16_t n, Node*& before) const {
    Node* node = head_;
    for (std::uint16_t i = 1; i < n; ++i) {
      before = node;
      node = node->next;
    }
    return node;
  }

  // The first node whose item equals `item` (null for none), and the node
  // before it (null for the first).
  Node* Find(const T& item, Node*& before) const {
    Node* node = head_;
    while (node != nullptr && !(node->value == item)) {
      before = node;
      node = node->next;
    }
    return node;
  }

  std::uint16_t Position(const T& item, const char* operation) const {
    std::uint16_t position = 1;
    for (Node* node = FirstNode(operation); node != nullptr; node = node->next, ++position) {
      if (node->value == item) return position;
    }
    return 0;
  }

  // Puts `node` where `before`'s link (or the head, for none) pointed.
  void Link(Node* before, Node* node) {
    if (before == nullptr) {
      head_ = node;
    } else {
      before->next = node;
    }
  }

  void Unlink(Node* before, Node* node) {
    Share(node->next);
    Link(before, node->next);
    Release(node);
  }

  Node* head_ = nullptr;
};

template <typename T>
class ListIterator {
 public:
  explicit ListIterator(const List<T>& list) : list_(&list) { Reset(); }

  void Reset() { current_ = list_->head_; }
  bool IsValid() const { return current_ != nullptr; }

  T& Current() const {
    if (current_ == nullptr) Raise(InvalidItem("iterator", "ListIterator::Current()"));
    return current_->value;
  }

  ListIterator& Next() {
    if (current_ == nullptr) Raise(InvalidItem("iterator", "ListIterator::Next()"));
    current_ = current_->next;
    return *this;
  }

 private:
  const List<T>* list_;
  ListNode<T>* current_ = nullptr;
};

#endif  // IIWGSTRIP_FOUNDATION_LIST_H_
