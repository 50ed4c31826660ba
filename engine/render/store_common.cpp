// The machinery the component stores share (see store_internal.h).
#include "engine/core/core.h"
#include "engine/render/store_internal.h"

// Guards a sparse set with the checks the component stores rely on: the store is initialised and
// the entity handle is valid. Handles become entity indices here, and the set turns those into
// dense indices for the callers' data arrays. Init also hands the two callbacks to the entity
// registry, with the store itself as their user pointer, so a store must keep its address until
// shutdown.
static bool store_has_cb(qv_entity entity, void* user) {
  return render_store_has((const RenderStore*)user, entity);
}

static void store_remove_cb(qv_entity entity, void* user) { render_store_remove((RenderStore*)user, entity); }

void render_store_init(RenderStore* store, const char* name, uint16_t capacity, qv_sparse_init_fn init,
                       qv_sparse_move_fn move, const char* function) {
  if (store->initialized) qv_fatal(function, "store already initialised");
  if (!qv_entities_initialized()) qv_fatal(function, "the entity manager must be initialised first");
  qv_sparse_set_init(&store->set, qv_entities_capacity(), capacity, init, move, nullptr);
  store->name = name;
  store->registry = qv_store_register(name, store_has_cb, store_remove_cb, store);
  store->initialized = true;
}

void render_store_shutdown(RenderStore* store) {
  if (!store->initialized) return;
  // Skipped when the entity manager is already down, since there is then no registry to leave.
  if (qv_entities_initialized()) qv_store_unregister(store->registry);
  qv_sparse_set_destroy(&store->set);
  *store = RenderStore{};
}

uint16_t render_store_add(RenderStore* store, qv_entity entity, const char* function) {
  if (!store->initialized) qv_fatal(function, "store not initialised");
  if (!qv_entity_valid(entity)) qv_fatal(function, "invalid entity handle");
  return qv_sparse_set_add(&store->set, qv_entity_index(entity), function);
}

uint16_t render_store_find(const RenderStore* store, qv_entity entity) {
  // The set is keyed by index alone, so without the validity test a stale handle could find the
  // component of a newer entity with the same index.
  if (!store->initialized || !qv_entity_valid(entity)) return QV_SPARSE_ABSENT;
  return qv_sparse_set_find(&store->set, qv_entity_index(entity));
}

bool render_store_has(const RenderStore* store, qv_entity entity) {
  return render_store_find(store, entity) != QV_SPARSE_ABSENT;
}

void render_store_remove(RenderStore* store, qv_entity entity) {
  if (!store->initialized || !qv_entity_valid(entity)) return;
  qv_sparse_set_remove(&store->set, qv_entity_index(entity));
}

uint16_t render_store_dense(const RenderStore* store, qv_entity entity, const char* function) {
  // The lookup below also answers absent for an uninitialised store; testing first gives that case
  // its own message.
  if (!store->initialized) qv_fatal(function, "store not initialised");
  uint16_t d = render_store_find(store, entity);
  if (d == QV_SPARSE_ABSENT) qv_fatal(function, "the entity has no such component");
  return d;
}
