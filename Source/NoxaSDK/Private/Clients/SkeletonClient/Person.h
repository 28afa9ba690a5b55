#pragma once

#include "CoreMinimal.h"
#include "Clients/IPerson.h"
#include "Clients/SkeletonFrameTiming.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "zlr.pb.h"

#include "Person.generated.h"

/**
 * The Person class implements the IPerson interface and extends UObject.
 * It represents a real person being captured by the mocap system.
 */
UCLASS(ClassGroup = (Custom))
class NOXASDK_API UPerson : public UObject, public IPersonBase
{
	GENERATED_BODY()

public:
	UPerson();
	virtual ~UPerson() override;

	virtual bool IsTracked_Implementation() const override;
	virtual float GetTimeFromLastUpdate_Implementation(float currentTime) const override;
	virtual float GetLastUpdateTime_Implementation() const override;
	virtual AActor* GetModel_Implementation() const override;
	virtual UNoxaCharacter* GetCharacter_Implementation() const override;
	virtual FString GetDeviceId_Implementation() const override;
	virtual FString GetId_Implementation() const override;

	/** Takes the message's id and the character (if any), then the message itself. */
	void Init(const Noxa::SkeletonReply& reply, float time, UNoxaCharacter* character);
	/** Decodes the message's joints into world space and keeps it; the person is tracked again. The frame's timing stays as it was. */
	void SetLastSkeleton(const Noxa::SkeletonReply& reply, float time);
	/** The same, for a message received with timing (see FSkeletonFrameTiming), which the person keeps with it. */
	void SetLastSkeleton(const Noxa::SkeletonReply& reply, float time, const FSkeletonFrameTiming& timing);
	void SetDeviceId(const FString& deviceId);
	void SetIsTracked(bool isTracked);

	const Noxa::SkeletonReply& GetLastSkeleton() const { return _lastSkeleton; }
	const TArray<FVector>& GetRawPositions() const { return _rawPositions; }
	const TArray<float>& GetConfidence() const { return _confidence; }
	/** When the last message was received, and the stretch of the person's capture it belongs to (no frame before the first timed one). */
	const FSkeletonFrameTiming& GetFrameTiming() const { return _frameTiming; }

private:
	FString _id;

	// Weak: the character's actor owns it, and a destroyed one reads as null.
	/** The Noxa character associated with the person */
	UPROPERTY(Transient)
	TWeakObjectPtr<UNoxaCharacter> _character;

	Noxa::SkeletonReply _lastSkeleton;
	TArray<FVector> _rawPositions;
	TArray<float> _confidence;
	FSkeletonFrameTiming _frameTiming;

	/** The time of the last update for this person */
	UPROPERTY(Transient)
	float _lastUpdateTime = -1.0f;

	/** Whether this person is currently being tracked */
	UPROPERTY(Transient)
	bool _isTracked = false;
};
