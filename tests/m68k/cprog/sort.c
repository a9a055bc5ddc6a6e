/* Sorting: quicksort of signed 32-bit keys, insertion sort of 16-bit values, a merge sort of
   records by two keys, and a heap sort; each checked by order and by a checksum. */
#include "program.h"

#define COUNT 400

typedef struct {
    int16_t key;
    uint16_t tag;
    int32_t value;
} Record;

static int32_t keys[COUNT];
static int16_t shorts[COUNT];
static Record records[COUNT], scratch[COUNT];
static uint32_t heap[COUNT];

/* Hoare-style partition around the middle element; lo and hi are both inclusive. */
static void quicksort(int32_t* a, int lo, int hi) {
    while (lo < hi) {
        int32_t pivot = a[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                int32_t t = a[i];
                a[i++] = a[j];
                a[j--] = t;
            }
        }
        /* Recurses into the smaller part and loops on the larger one, which keeps recursion depth
           logarithmic in the range size. */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

static void insertion_sort(int16_t* a, int n) {
    for (int i = 1; i < n; ++i) {
        int16_t v = a[i];
        int j = i - 1;
        /* Stops at elements equal to v, so equal values keep their order. */
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

static int record_less(const Record* x, const Record* y) {
    if (x->key != y->key) return x->key < y->key;
    return x->value < y->value;
}

/* tmp must hold n records. Both halves reuse it, because each half is finished with tmp before
   this level merges. */
static void merge_sort(Record* a, Record* tmp, int n) {
    if (n < 2) return;
    int half = n / 2;
    merge_sort(a, tmp, half);
    merge_sort(a + half, tmp, n - half);
    int i = 0, j = half, k = 0;
    while (i < half && j < n) tmp[k++] = record_less(&a[j], &a[i]) ? a[j++] : a[i++];
    while (i < half) tmp[k++] = a[i++];
    while (j < n) tmp[k++] = a[j++];
    /* Copies back, so the caller sees this range sorted in place. */
    for (k = 0; k < n; ++k) a[k] = tmp[k];
}

/* Max-heap sift with end inclusive; the children of i are 2i+1 and 2i+2. */
static void sift_down(uint32_t* a, int start, int end) {
    int root = start;
    while (2 * root + 1 <= end) {
        int child = 2 * root + 1;
        if (child + 1 <= end && a[child] < a[child + 1]) ++child;
        if (a[root] >= a[child]) return;
        uint32_t t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}

static void heap_sort(uint32_t* a, int n) {
    /* (n - 2) / 2 is the last index with a child, 199 for 400 elements. */
    for (int start = (n - 2) / 2; start >= 0; --start) sift_down(a, start, n - 1);
    for (int end = n - 1; end > 0; --end) {
        uint32_t t = a[end];
        a[end] = a[0];
        a[0] = t;
        /* Moves the current maximum to the end, then restores the heap over the shortened prefix. */
        sift_down(a, 0, end - 1);
    }
}

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0, seed = 777;
    for (int i = 0; i < COUNT; ++i) {
        keys[i] = (int32_t)next_random(&seed);
        shorts[i] = (int16_t)(next_random(&seed) >> 13);
        /* (x % 37) - 18 gives keys -18..18, so many records share a key and their order falls to
           value. */
        records[i].key = (int16_t)((next_random(&seed) >> 24) % 37) - 18;
        records[i].tag = (uint16_t)i;
        records[i].value = (int32_t)next_random(&seed) >> 7;
        heap[i] = next_random(&seed) % 100000u;
    }
    quicksort(keys, 0, COUNT - 1);
    insertion_sort(shorts, COUNT);
    merge_sort(records, scratch, COUNT);
    heap_sort(heap, COUNT);

    uint32_t ordered = 0, sum = 0;
    for (int i = 1; i < COUNT; ++i) {
        ordered += keys[i - 1] <= keys[i];
        ordered += shorts[i - 1] <= shorts[i];
        /* Each pair in order adds 1, so all four arrays sorted give 4 × 399 = 1596. */
        ordered += !record_less(&records[i], &records[i - 1]);
        ordered += heap[i - 1] <= heap[i];
    }
    for (int i = 0; i < COUNT; ++i) {
        sum = sum * 31u + (uint32_t)keys[i];
        sum = sum * 31u + (uint16_t)shorts[i];
        /* tag is the record's original index, so the checksum also depends on where each record
           ended up. */
        sum = sum * 31u + records[i].tag;
        sum = sum * 31u + heap[i];
    }
    results[n++] = ordered;
    results[n++] = sum;
    results[n++] = (uint32_t)keys[0];
    results[n++] = (uint32_t)keys[COUNT - 1];
    results[n++] = (uint32_t)(int32_t)shorts[COUNT / 2];
    results[n++] = records[COUNT / 3].tag;
    results[n++] = heap[COUNT - 1];
    return n;
}
