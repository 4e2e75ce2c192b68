// Ptr<T>: a counted owning handle. Every copy shares one object and one count,
// and the last handle to go deletes the object. Records (Ptr<Medium>) and text
// pictures (Ptr<Pic_base>) are owned only through it; it lives below both.
#ifndef TAVRIK_UTIL_PTR_H_
#define TAVRIK_UTIL_PTR_H_

#include <cstddef>
#include <stdexcept>

template <class T>
class Ptr {
 public:
  // Takes ownership of `t` (null allowed) with a count of 1.
  explicit Ptr(T* t = nullptr) : object(t), use_count(nullptr) {
    try {
      use_count = new std::size_t(1);
    } catch (...) {
      delete t;
      throw;
    }
  }

  Ptr(const Ptr& h) : object(h.object), use_count(h.use_count) { ++*use_count; }

  // Counts the other handle first, so self-assignment deletes nothing.
  Ptr& operator=(const Ptr& rhs) {
    ++*rhs.use_count;
    release();
    object = rhs.object;
    use_count = rhs.use_count;
    return *this;
  }

  ~Ptr() { release(); }

  // Throws std::runtime_error("unbound Ptr") when the handle holds nothing.
  T* operator->() const {
    if (object) return object;
    throw std::runtime_error("unbound Ptr");
  }
  T& operator*() const { return *operator->(); }

  // True when both handles hold the very same object.
  bool same_object(const Ptr& other) const { return object == other.object; }

  // For tests: the number of handles sharing this object.
  std::size_t TEST_count() const { return *use_count; }

 private:
  void release() {
    if (--*use_count == 0) {
      delete use_count;
      delete object;
    }
  }

  T* object;
  std::size_t* use_count;
};

#endif  // TAVRIK_UTIL_PTR_H_
