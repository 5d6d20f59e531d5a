// The archive writer and the encoders: everything that makes archives. Linked into the archiver
// and the tests, never into a self-extractor stub.
