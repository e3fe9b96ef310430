/* The peer side of bench/nmea_vs_minmea.sh: minmea parses every sentence of
 * a capture loaded in memory, line by line, as its own example does (the
 * sentence's type, then that type's parser). Prints the median seconds of
 * five passes and the sentences parsed in one.
 *   minmea_rate FILE [all|ours]
 * "ours" parses only RMC, GGA and GSV, the types the program's driver reads. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "minmea.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static long parse_all(char* text, size_t size, int only_ours) {
    long parsed = 0;
    char* p = text;
    char* end = text + size;
    while (p < end) {
        size_t n = strlen(p);
        const char* line = p;
        p += n + 1;
        if (n == 0 || line[0] != '$') continue;
        switch (minmea_sentence_id(line, false)) {
            case MINMEA_SENTENCE_RMC: {
                struct minmea_sentence_rmc f;
                parsed += minmea_parse_rmc(&f, line);
            } break;
            case MINMEA_SENTENCE_GGA: {
                struct minmea_sentence_gga f;
                parsed += minmea_parse_gga(&f, line);
            } break;
            case MINMEA_SENTENCE_GSV: {
                struct minmea_sentence_gsv f;
                parsed += minmea_parse_gsv(&f, line);
            } break;
            case MINMEA_SENTENCE_GSA: {
                struct minmea_sentence_gsa f;
                if (!only_ours) parsed += minmea_parse_gsa(&f, line);
            } break;
            case MINMEA_SENTENCE_GLL: {
                struct minmea_sentence_gll f;
                if (!only_ours) parsed += minmea_parse_gll(&f, line);
            } break;
            case MINMEA_SENTENCE_GST: {
                struct minmea_sentence_gst f;
                if (!only_ours) parsed += minmea_parse_gst(&f, line);
            } break;
            case MINMEA_SENTENCE_VTG: {
                struct minmea_sentence_vtg f;
                if (!only_ours) parsed += minmea_parse_vtg(&f, line);
            } break;
            case MINMEA_SENTENCE_ZDA: {
                struct minmea_sentence_zda f;
                if (!only_ours) parsed += minmea_parse_zda(&f, line);
            } break;
            case MINMEA_SENTENCE_GBS: {
                struct minmea_sentence_gbs f;
                if (!only_ours) parsed += minmea_parse_gbs(&f, line);
            } break;
            default: break;
        }
    }
    return parsed;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: minmea_rate FILE [all|ours]\n");
        return 2;
    }
    int only_ours = argc > 2 && strcmp(argv[2], "ours") == 0;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* text = malloc((size_t)size + 1);
    if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    /* minmea takes one NUL-terminated line (its CR LF allowed). */
    for (long i = 0; i < size; ++i)
        if (text[i] == '\n') text[i] = '\0';
    text[size] = '\0';
    double times[5];
    long parsed = 0;
    for (int pass = 0; pass < 5; ++pass) {
        double t0 = now();
        parsed = parse_all(text, (size_t)size, only_ours);
        times[pass] = now() - t0;
    }
    for (int i = 1; i < 5; ++i)
        for (int j = i; j > 0 && times[j] < times[j - 1]; --j) {
            double t = times[j];
            times[j] = times[j - 1];
            times[j - 1] = t;
        }
    printf("%.6f %ld\n", times[2], parsed);
    free(text);
    return 0;
}
