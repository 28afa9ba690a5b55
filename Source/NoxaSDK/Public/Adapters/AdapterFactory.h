#pragma once

#include "CoreMinimal.h"
#include "Adapters/HandsAdapter/Data/HandJointType.h"
#include "NoxaSDK.h"
#include "Utilities/PlatformType.h"

#include "Noxa.Core.pb.h"

#include <mutex>

/** Supplies the local user's tracked hands. Implemented and registered by other modules. */
class NOXASDK_API IHandsAdapter
{
public:
	virtual ~IHandsAdapter() = default;

	/** Name of the device that supplies the hands. */
	virtual FString GetSourceDevice() const { return TEXT("NoSource"); }
	/** The right hand's joints, the one whose confidence stands for the hand first; empty when unavailable. */
	virtual TArray<HandJointInfo> GetRightHandJoints() = 0;
	/** The left hand's joints, as GetRightHandJoints. */
	virtual TArray<HandJointInfo> GetLeftHandJoints() = 0;
};

/** Supplies the play-area boundary the device knows. Implemented and registered by other modules. */
class NOXASDK_API IBoundaryAdapter
{
public:
	virtual ~IBoundaryAdapter() = default;

	/** The id under which the device's boundary is kept. */
	virtual FString GetBoundaryName() const { return TEXT("Native Default Boundary"); }
	/** The boundary polygon's points, in engine centimetres. */
	virtual TArray<FVector> GetBoundaryPoints() = 0;
};

namespace NoxaAdapters
{
	/**
	 * The platform of the host actor as its game thread last published it, readable from any thread;
	 * false when there is no host actor (the singleton lookup logs that itself).
	 */
	NOXASDK_API bool GetHostPlatform(EPlatformTypes& OutPlatform);
}

/**
 * Registry of adapters of type T (IHandsAdapter or IBoundaryAdapter) per platform, or one for all
 * platforms. Adapters are not owned: whoever registers one keeps it alive until it is cleared. The
 * registry is guarded by a lock, so other modules may register while a lookup runs on another thread.
 */
template <typename T>
class AdapterFactory
{
public:
	static void Register(Noxa::PlatformType platform, T* adapter)
	{
		if (!adapter)
		{
			NOXA_LOG(TEXT("Error: Attempt to register null adapter ignored."));
			return;
		}
		AdapterFactory& Self = Instance();
		std::lock_guard<std::mutex> Lock(Mutex());
		if (T** Existing = Self._adapters.Find(platform))
		{
			NOXA_LOG(TEXT("Error: Attempt to register an adapter for a platform that already has one. Overriding."));
			*Existing = adapter;
			return;
		}
		NOXA_LOG(TEXT("Registering Adapter: platform={%s}, type={%s}"), UTF8_TO_TCHAR(Noxa::PlatformType_Name(platform).c_str()),
			TEXT("Adapter"));
		Self._adapters.Add(platform, adapter);
	}

	static void RegisterAllPlatforms(T* adapter)
	{
		if (!adapter)
		{
			NOXA_LOG(TEXT("Error: Attempt to register null adapter ignored."));
			return;
		}
		std::lock_guard<std::mutex> Lock(Mutex());
		Instance()._allPlatformsAdapter = adapter;
	}

	static T* GetAdapter(EPlatformTypes platform) { return GetAdapter(ToPlatformType(platform)); }

	/** The all-platforms adapter when one is set, else the platform's, else null. */
	static T* GetAdapter(Noxa::PlatformType platform)
	{
		AdapterFactory& Self = Instance();
		std::lock_guard<std::mutex> Lock(Mutex());
		if (Self._allPlatformsAdapter)
		{
			return Self._allPlatformsAdapter;
		}
		T* const* Found = Self._adapters.Find(platform);
		return Found ? *Found : nullptr;
	}

	/** The adapter for the host actor's platform; safe from any thread. */
	static T* GetAdapter()
	{
		EPlatformTypes platform;
		if (!NoxaAdapters::GetHostPlatform(platform))
		{
			NOXA_LOG(TEXT("Error: Could not find NoxaSDK actor in level."));
			return nullptr;
		}
		return GetAdapter(platform);
	}

	/** Forgets every adapter; the adapters themselves are untouched. */
	static void Clear()
	{
		AdapterFactory& Self = Instance();
		std::lock_guard<std::mutex> Lock(Mutex());
		Self._adapters.Reset();
		Self._allPlatformsAdapter = nullptr;
	}

protected:
	static AdapterFactory& Instance()
	{
		static AdapterFactory Factory;
		return Factory;
	}

private:
	static std::mutex& Mutex()
	{
		static std::mutex Lock;
		return Lock;
	}

	static Noxa::PlatformType ToPlatformType(EPlatformTypes platform) { return static_cast<Noxa::PlatformType>(platform); }

	TMap<Noxa::PlatformType, T*> _adapters;
	T* _allPlatformsAdapter = nullptr;
};

class NOXASDK_API HandsAdapterFactory : public AdapterFactory<IHandsAdapter>
{
};

class NOXASDK_API BoundaryAdapterFactory : public AdapterFactory<IBoundaryAdapter>
{
};

/** An empty exported class kept for other modules; it is not an IHandsAdapter. */
class NOXASDK_API EmptyHandsAdapter
{
};
