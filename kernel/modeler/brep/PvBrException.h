/// The result codes of the B-rep access classes and the one error that they throw.
#pragma once

#include "kernel/runtime/PvError.h"

/// What a B-rep access operation answers; the numbers are those of the kernel's result table.
enum class PvBrResult : int {
    Ok = 0,
    /// A NURBS query of a face whose surface is not a spline, or of a property that there is not.
    InvalidInput = 5,
    /// The entity is not a face, an edge or a vertex, so it has no subentity id.
    NotSubentity = 39,
    /// No implementation, an empty path, an owner of another kind, or the model answered false.
    NotSetUp = 121,
    /// The loop's coedge of the current edge has no parameter-space curve.
    NoParamCurve = 147,
    /// A wrong subentity type, or no face, edge or vertex with the index.
    WrongSubentity = 189,
    /// The owner has no first element to start a walk at.
    CannotStart = 3013,
    /// The owner has no usable element: a vertex loop, a wire edge, a coedge without an edge.
    NoUsableElement = 3020,
    /// The object stands for no element of a model.
    NoImplementation = 3021,
};

/// Thrown only for NoImplementation. Its code is InvalidInput and its message "BREP error 3021".
class PvBrException : public PvError
{
public:
    explicit PvBrException(PvBrResult result);
    PvBrResult result() const { return m_result; }

private:
    PvBrResult m_result;
};
