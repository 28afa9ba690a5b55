#pragma once

#include "CoreMinimal.h"
#include "NoxaSDK.h"
#include "UObject/Object.h"

#include <mutex>

/**
 * Secondary base of a UObject class T that makes the most recently constructed T the process-wide
 * instance. The slot does not keep the object alive: once the object is destroyed (or marked for
 * destruction) Instance() returns null until the next T is constructed.
 *
 * The slot may be read from network threads, so it is guarded by a lock. T's constructor passes its
 * own this, so the slot holds the object as a T and as a UObject from the start and a reader never
 * casts an object that is still being built (or already torn down) into a T. Instance() is meant for
 * the game thread: another thread may test it, but must hand any work on the object to the game
 * thread, which may destroy the object at any moment.
 */
template <typename T>
class ISingleton
{
public:
	virtual ~ISingleton()
	{
		std::lock_guard<std::mutex> Lock(Mutex());
		if (Slot().Owner == this)
		{
			Slot() = FSlot();
		}
	}

	/** Copying makes no new instance. */
	ISingleton(const ISingleton&) {}
	ISingleton& operator=(const ISingleton&) { return *this; }

	/** The live instance, or null (with a message) when none is set or it was destroyed. */
	static T* Instance()
	{
		if (T* Live = Resolve())
		{
			return Live;
		}
		NOXA_LOG(TEXT("Singleton instance of %s is not set or was GCed."), *T::StaticClass()->GetName());
		return nullptr;
	}

protected:
	/** Self is the T under construction whose base this is. */
	explicit ISingleton(T* Self)
	{
		if (!Resolve())
		{
			NOXA_LOG(TEXT("Setting singleton instance of %s."), *T::StaticClass()->GetName());
		}
		std::lock_guard<std::mutex> Lock(Mutex());
		Slot() = FSlot{this, Self, Self};
	}

private:
	struct FSlot
	{
		const ISingleton* Owner = nullptr;
		T* Self = nullptr;
		/** Taken while T is built, where the conversion is sound; validity is read through it. */
		const UObject* Object = nullptr;
	};

	static T* Resolve()
	{
		std::lock_guard<std::mutex> Lock(Mutex());
		return IsValid(Slot().Object) ? Slot().Self : nullptr;
	}

	static FSlot& Slot()
	{
		static FSlot Instance;
		return Instance;
	}

	static std::mutex& Mutex()
	{
		static std::mutex Lock;
		return Lock;
	}
};
