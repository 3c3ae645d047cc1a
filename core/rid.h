#pragma once

// A handle to a record owned by a server (a body, a shape, a space...). The
// handle is one pointer to the record, or null for the invalid RID; records
// carry a 32-bit id that is unique for the run. Handles do not own their
// records: the server frees them through its registry.

#include "core/typedefs.h"

#include <atomic>

class RID_OwnerBase;

// The part of a server record that an RID points at.
class RID_Data {
	friend class RID_OwnerBase;
	uint32_t _id = 0; // set by the registry that hands out the record

public:
	_FORCE_INLINE_ uint32_t get_id() const { return _id; }
	virtual ~RID_Data() {}
};

class RID {
	friend class RID_OwnerBase;
	RID_Data *_data = nullptr; // the record, or null when invalid

public:
	_FORCE_INLINE_ RID_Data *get_data() const { return _data; }
	_FORCE_INLINE_ bool is_valid() const { return _data != nullptr; }
	// The record's id; 0 for the invalid RID.
	_FORCE_INLINE_ uint32_t get_id() const { return _data ? _data->get_id() : 0; }

	// Handles compare by the address of their record.
	_FORCE_INLINE_ bool operator==(const RID &p_rid) const { return _data == p_rid._data; }
	_FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return _data != p_rid._data; }
	_FORCE_INLINE_ bool operator<(const RID &p_rid) const { return _data < p_rid._data; }
	_FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return _data <= p_rid._data; }
	_FORCE_INLINE_ bool operator>(const RID &p_rid) const { return _data > p_rid._data; }
	_FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return _data >= p_rid._data; }
};

// Base of the per-kind registries of the servers: gives records their ids
// and wraps them in handles.
class RID_OwnerBase {
	static inline std::atomic<uint32_t> last_id{ 0 }; // ids start at 1

protected:
	static void _assign_id(RID_Data *p_data) { p_data->_id = last_id.fetch_add(1, std::memory_order_relaxed) + 1; }
	static RID _make_rid(RID_Data *p_data) {
		RID rid;
		rid._data = p_data;
		return rid;
	}
};
