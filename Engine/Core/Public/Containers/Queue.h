// TQueue: unbounded FIFO queue that stores copies of its items.
//
// Mpsc: any number of producer threads call Enqueue; one consumer thread calls Dequeue, Peek, Pop,
// IsEmpty and Empty. Spsc: one producer, one consumer. SingleThreaded: no concurrency.
// The stand-in guards a deque with a mutex in every mode (the engine uses a lock-free list); items
// stay alive in the queue until popped, and Peek() pointers stay valid until the consumer pops.
#pragma once

#include "HAL/Platform.h"
#include "Templates/UnrealTemplate.h"

#include <deque>
#include <mutex>

enum class EQueueMode
{
	Mpsc,
	Spsc,
	SingleThreaded,
};

template <typename T, EQueueMode Mode = EQueueMode::Spsc>
class TQueue
{
public:
	using FElementType = T;

	TQueue() = default;
	TQueue(const TQueue&) = delete;
	TQueue& operator=(const TQueue&) = delete;

	/** Producer side. Always succeeds (returns true). */
	bool Enqueue(const FElementType& Item)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Items.push_back(Item);
		return true;
	}

	bool Enqueue(FElementType&& Item)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Items.push_back(MoveTemp(Item));
		return true;
	}

	/** Consumer side: moves the oldest item out; false when empty. */
	bool Dequeue(FElementType& OutItem)
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		if (Items.empty())
		{
			return false;
		}
		FElementType Item = MoveTemp(Items.front());
		Items.pop_front();
		Lock.unlock();
		// Assigning (and so destroying OutItem's old value) happens outside the lock, so destructors may enqueue.
		OutItem = MoveTemp(Item);
		return true;
	}

	/** Consumer side: copies the oldest item without removing it; false when empty. */
	bool Peek(FElementType& OutItem) const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (Items.empty())
		{
			return false;
		}
		OutItem = Items.front();
		return true;
	}

	/** Consumer side: the oldest item or null. Producers never move existing items. */
	FElementType* Peek()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Items.empty() ? nullptr : &Items.front();
	}

	const FElementType* Peek() const
	{
		return const_cast<TQueue*>(this)->Peek();
	}

	/** Consumer side: removes the oldest item; false when empty. */
	bool Pop()
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		if (Items.empty())
		{
			return false;
		}
		[[maybe_unused]] FElementType Item = MoveTemp(Items.front());
		Items.pop_front();
		Lock.unlock();
		return true; // Item is destroyed here, outside the lock
	}

	/** Consumer side: discards every item. */
	void Empty()
	{
		std::deque<FElementType> Discarded;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Discarded.swap(Items);
		}
		// Discarded items are destroyed here, outside the lock.
	}

	[[nodiscard]] bool IsEmpty() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Items.empty();
	}

private:
	mutable std::mutex Mutex;
	std::deque<FElementType> Items;
};
